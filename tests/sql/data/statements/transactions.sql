-- commit
commit;

-- commit work
commit work;

-- commit retain
commit retain;

-- commit work retain snapshot
commit work retain snapshot;

-- rollback
rollback;

-- rollback work
rollback work;

-- connect with user, password, role and cache
connect '@DIR@/isql.fdb' user 'SYSDBA' password 'masterkey' role 'clerk' cache 100;

-- connect with a user
connect '@DIR@/isql.fdb' user 'SYSDBA';
