#!/usr/bin/env bash
# Creates a small legacy database to convert: ISO8859_1, WIN1252 and NONE
# VARCHAR columns with accented text, a VARCHAR primary key referenced by a
# foreign key, a shared domain, an index and a view.
# Usage: scripts/sample-db.sh PATH.fdb   (an existing file is replaced)
set -euo pipefail
db=$(realpath -m "${1:?usage: $0 PATH.fdb}")
mkdir -p "$(dirname "$db")"
rm -f "$db"
sql=$(mktemp --suffix=.sql)
trap 'rm -f "$sql"' EXIT
# Written in ISO-8859-1 and read by isql from a file (a pipe would lose the
# bytes above 127); the connection character set NONE stores them as they are.
iconv -f UTF-8 -t ISO-8859-1 > "$sql" <<SQL
CREATE DATABASE '$db' USER 'SYSDBA' DEFAULT CHARACTER SET ISO8859_1;
CREATE DOMAIN CITY_NAME AS VARCHAR(30) CHARACTER SET WIN1252;
CREATE TABLE CUSTOMERS (
  CODE VARCHAR(10) NOT NULL PRIMARY KEY,
  NAME VARCHAR(40),
  CITY CITY_NAME,
  NOTE VARCHAR(20) CHARACTER SET NONE,
  SINCE DATE,
  BALANCE NUMERIC(18,4));
CREATE TABLE ORDERS (
  ID INTEGER NOT NULL PRIMARY KEY,
  CUSTOMER VARCHAR(10) REFERENCES CUSTOMERS (CODE) ON UPDATE CASCADE,
  SHIP_CITY CITY_NAME,
  ITEM VARCHAR(40));
CREATE INDEX ORDERS_ITEM ON ORDERS (ITEM);
CREATE VIEW CUSTOMER_CITIES AS SELECT CODE, CITY FROM CUSTOMERS;
COMMIT;
INSERT INTO CUSTOMERS VALUES ('MÜL', 'Jürgen Müller', 'München', 'café', '2019-03-01', 1234.5);
INSERT INTO CUSTOMERS VALUES ('GAR', 'José García', 'Málaga', 'niño', '2020-11-30', -17.25);
INSERT INTO CUSTOMERS VALUES ('LEF', 'Hélène Lefèvre', 'Besançon', NULL, NULL, 0);
INSERT INTO ORDERS VALUES (1, 'MÜL', 'Köln', 'Bücher');
INSERT INTO ORDERS VALUES (2, 'GAR', 'Córdoba', 'Piñatas');
INSERT INTO ORDERS VALUES (3, 'LEF', 'Orléans', 'Crème brûlée');
COMMIT;
SQL
isql-fb -q -ch NONE -i "$sql"
echo "sample database: $db"
