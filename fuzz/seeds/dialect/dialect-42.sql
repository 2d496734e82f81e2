select [Item] -- , [:Item]
from [Orders] where [Amount] > 0
