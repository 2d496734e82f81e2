-- create database
create database '@DIR@/created1.fdb';

-- create database with user, password, page size, length and character set
create database '@DIR@/created2.fdb' user 'SYSDBA' password 'masterkey' page_size = 16384 length 200 pages default character set utf8;

-- create schema with secondary files
create schema '@DIR@/created3.fdb' page_size 4096 default character set win1252 file '@DIR@/created3.fd2' starting at page 1000 file '@DIR@/created3.fd3' length = 100 pages starting 2000;

-- create database with a password only
create database '@DIR@/created4.fdb' password 'masterkey';

-- alter database adding a file
alter database add file '@DIR@/extra1.fd2' starting at 5000;

-- alter schema adding two files
alter schema add file '@DIR@/extra2.fd2' length 1000 starting at page 6000 add file '@DIR@/extra3.fd3';

-- create shadow
create shadow 1 '@DIR@/shadow1.shd';

-- create manual conditional shadow with a length and a secondary file
create shadow 2 manual conditional '@DIR@/shadow2.shd' length = 10000 pages file '@DIR@/shadow2.sh2';

-- create automatic shadow
create shadow 3 auto '@DIR@/shadow3.shd';

-- drop shadow
drop shadow 2;
