#!/usr/bin/env bash
# Writes the Acre sample (UF 12, 22 municipalities) from the files as published:
#   POPAC00.zip, POPAC10.zip  Acre's rows of the DATASUS POPSBR00.zip and POPSBR10.zip,
#                             a zip holding pop00.dbf / pop10.dbf with the same fields
#                             (COD_MUN C7, ANO C4, SEXO C4, IDADE C3, POP N9)
#   pop_proj.txt              the IBGE projection of Acre, 2010-2060 (UF;ANO;HOM_0..HOM_80;MUL_0..MUL_80,
#                             ages 80 to 89 and 90+ added into 80)
#   tx_fec.txt                Acre's fertility rates 15-19 .. 45-49 of the IBGE indicators (UF;ANO;TX_15..TX_45)
#   rel_nas.txt               Acre's survival at birth, 2010-2060 (UF;ANO;HOM;MUL)
# Numbers in the text files use the decimal comma.
# Usage: samples/acre/make_sample.sh [FOLDER_OF_THE_PUBLISHED_FILES]
# Needs the Debian packages shapelib (dbfcreate, dbfadd), python3-dbfread and python3-xlrd.
set -euo pipefail
src="$(cd "${1:-/work/shared/realdata}" && pwd)"
out="$(cd "$(dirname "$0")" && pwd)"
py=/usr/bin/python3
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

for yy in 00 10; do
  unzip -q -o "$src/POPSBR$yy.zip" -d "$tmp/$yy"
  dbf="$(ls "$tmp/$yy"/*.dbf)"
  member="$(basename "$dbf")"
  # Acre's rows, in the order of the published file.
  "$py" - "$dbf" > "$tmp/rows$yy.txt" <<'PY'
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding="cp1252"):
    if r["COD_MUN"].startswith("12"):
        print(r["COD_MUN"], r["ANO"], r["SEXO"], r["IDADE"], int(r["POP"]))
PY
  mkdir -p "$tmp/ac$yy"
  dbf_out="$tmp/ac$yy/$member"
  # shapelib's default language driver (LDID 87) is the Windows ANSI code page 1252.
  dbfcreate "$dbf_out" -s COD_MUN 7 -s ANO 4 -s SEXO 4 -s IDADE 3 -n POP 9 0
  while read -r mun ano sexo idade pop; do
    dbfadd "$dbf_out" "$mun" "$ano" "$sexo" "$idade" "$pop"
  done < "$tmp/rows$yy.txt"
  # A fixed date inside the zip: the same bytes on every run.
  "$py" - "$dbf_out" "$out/POPAC$yy.zip" "$member" <<'PY'
import sys, zipfile
info = zipfile.ZipInfo(sys.argv[3], date_time=(2025, 1, 7, 0, 0, 0))
info.compress_type = zipfile.ZIP_DEFLATED
info.external_attr = 0o644 << 16
with open(sys.argv[1], "rb") as f, zipfile.ZipFile(sys.argv[2], "w") as z:
    z.writestr(info, f.read())
PY
done

"$py" - "$src" "$out" <<'PY'
import sys, xlrd
src, out = sys.argv[1], sys.argv[2]
UF = "12"

def num(v):
    # The decimal comma, with no more digits than the value has.
    return format(v, ".10g").replace(".", ",")

# State projection: the men's and women's blocks, each headed by IDADE and the years.
sh = xlrd.open_workbook(f"{src}/projecoes_2018_populacao_idade_simples_2010_2060_20201209.xls").sheet_by_name("AC")
blocks = {}
for r in range(sh.nrows):
    if str(sh.cell_value(r, 0)).strip().upper() != "IDADE":
        continue
    title = ""
    t = r
    while not title and t > 0:
        t -= 1
        title = str(sh.cell_value(t, 0)).strip().upper()
    sex = "HOM" if "HOMENS" in title else "MUL" if "MULHERES" in title else None
    if sex is None:
        continue
    cols = [(c, int(sh.cell_value(r, c))) for c in range(1, sh.ncols) if isinstance(sh.cell_value(r, c), float)]
    ages = {}
    rr = r + 1
    while rr < sh.nrows and str(sh.cell_value(rr, 0)).strip():
        label = str(sh.cell_value(rr, 0)).strip()
        if label.upper() != "TOTAL":
            age = 90 if label == "90+" else int(float(label))
            ages[age] = [sh.cell_value(rr, c) for c, _ in cols]
        rr += 1
    assert sorted(ages) == list(range(91)), f"{sex}: ages {sorted(ages)[:3]}..{sorted(ages)[-3:]}"
    years = [y for _, y in cols]
    blocks[sex] = (years, [[ages[a][i] for a in range(80)] + [sum(ages[a][i] for a in range(80, 91))]
                           for i in range(len(years))])
assert blocks["HOM"][0] == blocks["MUL"][0]
with open(f"{out}/pop_proj.txt", "w", newline="\r\n") as f:
    for i, y in enumerate(blocks["HOM"][0]):
        f.write(";".join([UF, str(y)] + [num(v) for v in blocks["HOM"][1][i] + blocks["MUL"][1][i]]) + "\n")

# Fertility: the seven columns under the heading 15-19 .. 45-49, one row a year.
sh = xlrd.open_workbook(f"{src}/projecoes_2018_indicadores.xls").sheet_by_name("AC")
groups = ["15-19", "20-24", "25-29", "30-34", "35-39", "40-44", "45-49"]
head = next(r for r in range(sh.nrows) if "15-19" in [str(v).strip() for v in sh.row_values(r)])
row = [str(v).strip() for v in sh.row_values(head)]
cols = [row.index(g) for g in groups]
with open(f"{out}/tx_fec.txt", "w", newline="\r\n") as f:
    for r in range(head + 1, sh.nrows):
        y = sh.cell_value(r, 0)
        if not isinstance(y, float):
            continue
        f.write(";".join([UF, str(int(y))] + [num(round(sh.cell_value(r, c), 10)) for c in cols]) + "\n")

# Survival at birth: the state's rows follow one a year from 2010.
with open(f"{src}/sobrevivencia_nascer_2010_2060.txt", encoding="ascii") as f, \
     open(f"{out}/rel_nas.txt", "w", newline="\r\n") as o:
    year = 2010
    for line in f:
        fields = line.strip().split(";")
        if fields[0] == UF:
            o.write(";".join([UF, str(year)] + fields[1:]) + "\n")
            year += 1
PY
ls -l "$out"
