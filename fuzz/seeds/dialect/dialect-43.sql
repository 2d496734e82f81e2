select id from [Clients] where [Credit] > 1-[:Credit] -- {[Name]}
 and [Name] <> [:Name]