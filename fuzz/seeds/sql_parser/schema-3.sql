-- drop role
drop role spare_role;
