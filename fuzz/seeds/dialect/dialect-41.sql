select id from [Clients] where id = 1 -- [:Name]
