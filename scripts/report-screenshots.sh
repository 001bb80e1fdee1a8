#!/usr/bin/env bash
# Takes the screenshots of the check and verification reports shown in the
# README (docs/check-report.png, docs/verify-report.png). Builds a small
# database with findings and a converted copy with differences through
# isql-fb, runs `recodex check --report` and `recodex verify --report` from a
# scratch program directory, and renders both pages with headless Chromium.
# Usage: scripts/report-screenshots.sh [build directory]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[ -x "$build/bin/recodex" ] || { echo "build $build first (cmake --build $build)" >&2; exit 1; }
command -v chromium >/dev/null || { echo "chromium is not installed (scripts/install-deps.sh)" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$build/bin/recodex" "$scratch/"
mkdir "$scratch/fb"
cp -P "$build/bin/fb/libfbclient.so" "$build/bin/fb/gbak" "$scratch/fb/"
cp "$build/bin/fb/main.fdb" "$scratch/fb/"
printf '[DB]\r\nusername=SYSDBA\r\npassword=masterkey\r\nCharset=ISO8859_1\r\n' > "$scratch/settings.ini"

# The script is written in code page 1252: isql-fb reads bytes above 127
# from a file only.
iconv -f UTF-8 -t CP1252 > "$scratch/orders.sql" <<SQL
CREATE DATABASE '$scratch/orders.fdb' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1;
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(600), CITY VARCHAR(40),
  NOTE VARCHAR(9000), LEGACY VARCHAR(40) CHARACTER SET NONE);
CREATE INDEX IX_CUSTOMER_NAME ON CUSTOMER (NAME);
CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER_ID INTEGER REFERENCES CUSTOMER (ID),
  TITLE VARCHAR(80) CHARACTER SET ISO8859_1, AMOUNT NUMERIC(18,2));
CREATE TABLE ORDER_LOG (LINE VARCHAR(200));
INSERT INTO CUSTOMER VALUES (1, 'Zoë Ærø', 'Århus', NULL, 'plain');
INSERT INTO CUSTOMER VALUES (2, 'Crème SA', 'Liège', NULL, x'8D6F7264');
INSERT INTO ORDERS VALUES (10, 1, x'43C3A966C3A9', 120.50);
INSERT INTO ORDERS VALUES (11, 2, 'Façade', 99.00);
INSERT INTO ORDER_LOG VALUES ('created');
COMMIT;
SQL
isql-fb -q -i "$scratch/orders.sql"

# A converted copy with a changed value, a missing row and a missing index.
iconv -f UTF-8 -t CP1252 > "$scratch/converted.sql" <<SQL
CREATE DATABASE '$scratch/converted.fdb' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(600), CITY VARCHAR(40),
  NOTE VARCHAR(8000), LEGACY VARCHAR(40));
CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER_ID INTEGER REFERENCES CUSTOMER (ID),
  TITLE VARCHAR(80), AMOUNT NUMERIC(18,2));
CREATE TABLE ORDER_LOG (LINE VARCHAR(200));
INSERT INTO CUSTOMER VALUES (1, 'Zoë Ærø', 'Arhus', NULL, 'plain');
INSERT INTO CUSTOMER VALUES (2, 'Crème SA', 'Liège', NULL, x'C28D6F7264');
INSERT INTO ORDERS VALUES (10, 1, x'43C383C2A966C383C2A9', 120.50);
INSERT INTO ORDER_LOG VALUES ('created');
COMMIT;
SQL
isql-fb -q -ch WIN1252 -i "$scratch/converted.sql"

(cd "$scratch" && RECODEX_ANSI_CODEPAGE=1252 ./recodex check --report check.html orders.fdb >/dev/null) || true
(cd "$scratch" && RECODEX_ANSI_CODEPAGE=1252 ./recodex verify --report verify.html orders.fdb converted.fdb \
   >/dev/null) || true

mkdir -p docs
for page in check verify; do
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --hide-scrollbars --user-data-dir="$scratch/profile-$page" \
    --window-size=1100,1500 --screenshot="$PWD/docs/$page-report.png" "file://$scratch/$page.html" 2>/dev/null
  echo "docs/$page-report.png written"
done
