select [Name]
from [Clients]
where [Credit] > > 1