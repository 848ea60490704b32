"""Readers of the published files the evaluation starts from.

Every file is read as published: the DATASUS zips through zipfile + dbfread, the IBGE
indicators workbook through xlrd, the SIDRA download through the csv module.
Populations are numpy arrays shaped [municipality, sex, age] with sex 0 = men,
1 = women and ages 0..80 (80 = 80 and over).
"""
import csv
import os
import tempfile
import zipfile

import numpy as np
import xlrd
from dbfread import DBF

AGES = 81
REALDATA = os.environ.get("DEMOVIA_REALDATA", "/work/shared/realdata")
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# The 13 states of the 2022 DATASUS file, and the other states with more than one municipality.
EVAL_UFS = [12, 14, 16, 21, 23, 25, 27, 29, 32, 35, 42, 50, 52]
HELDOUT_UFS = [11, 13, 15, 17, 22, 24, 26, 28, 31, 33, 41, 43, 51]


def path(name):
    return os.path.join(REALDATA, name)


def uf_abbreviations():
    """UF code -> abbreviation, from the program's reference list."""
    out = {}
    with open(os.path.join(REPO, "resources", "data", "br-ufs.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, abbr, _ = line.rstrip("\n").split(";", 2)
            out[int(code)] = abbr
    return out


class Population:
    """Municipal populations of one state: codes (7-digit IBGE, sorted) and counts."""

    def __init__(self, codes, counts):
        self.codes = list(codes)
        self.counts = counts  # float64 [n, 2, 81]
        self.index = {c: i for i, c in enumerate(self.codes)}

    def totals(self):
        return self.counts.sum(axis=(1, 2))

    def take(self, codes):
        """The rows of the given codes, in that order (zeros where a code is absent)."""
        out = np.zeros((len(codes), 2, AGES))
        for k, c in enumerate(codes):
            i = self.index.get(c)
            if i is not None:
                out[k] = self.counts[i]
        return out


def read_datasus_zip(zip_name, ufs=None):
    """{uf: Population} from one of the DATASUS zips (one dBase file inside)."""
    acc = {}
    with zipfile.ZipFile(path(zip_name)) as z, tempfile.TemporaryDirectory() as tmp:
        member = [n for n in z.namelist() if n.lower().endswith(".dbf")][0]
        dbf_path = z.extract(member, tmp)
        table = DBF(dbf_path, encoding="cp1252", load=False, raw=True)
        names = [f.name.upper() for f in table.fields]
        i_cod, i_sex, i_age, i_pop = (names.index(n) for n in ("COD_MUN", "SEXO", "IDADE", "POP"))
        for rec in table:
            vals = list(rec.values())
            code = vals[i_cod].decode("ascii").strip()
            uf = int(code[:2])
            if ufs is not None and uf not in ufs:
                continue
            sex = int(vals[i_sex]) - 1
            age = int(vals[i_age])
            pop = vals[i_pop].strip()
            acc.setdefault(uf, {}).setdefault(code, np.zeros((2, AGES)))[sex, age] += float(pop or 0)
    out = {}
    for uf, muns in acc.items():
        codes = sorted(muns)
        out[uf] = Population(codes, np.array([muns[c] for c in codes]))
    return out


def _semicolon_rows(name, uf):
    with open(path(name), encoding="utf-8") as f:
        for line in f:
            fields = line.strip().split(";")
            if fields and fields[0].strip() == "%02d" % uf:
                yield [float(v.replace(",", ".")) for v in fields[1:]]


def read_state_projection(uf):
    """Rows of the state's 2010-2024 population: array [year, 2, 81], row 0 = 2010."""
    rows = list(_semicolon_rows("populacao_uf_2010_2024.txt", uf))
    return np.array(rows).reshape(len(rows), 2, AGES)


def read_survival(uf, first=2010, last=2024):
    """Survival at birth (men, women) per year from 2010: array [year, 2]."""
    rows = list(_semicolon_rows("sobrevivencia_nascer_2010_2060.txt", uf))
    return np.array(rows[: last - first + 1])


def read_fertility(uf, first=2010, last=2024):
    """Age-specific fertility rates 15-19 .. 45-49 per woman, one row a year: array [year, 7]."""
    book = xlrd.open_workbook(path("projecoes_2018_indicadores.xls"))
    sheet = book.sheet_by_name(uf_abbreviations()[uf])
    head_row = col = None
    for r in range(min(sheet.nrows, 20)):
        row = [str(v).strip() for v in sheet.row_values(r)]
        if "15-19" in row:
            head_row, col = r, row.index("15-19")
            break
    if head_row is None:
        raise ValueError("planilha %s sem a coluna 15-19" % sheet.name)
    by_year = {}
    for r in range(head_row + 1, sheet.nrows):
        y = sheet.cell_value(r, 0)
        if isinstance(y, float) and first <= y <= last:
            by_year[int(y)] = [float(sheet.cell_value(r, col + k)) for k in range(7)]
    return np.array([by_year[y] for y in range(first, last + 1)])


def read_sidra_totals():
    """{7-digit code: 2022 census total} from the SIDRA table 9514 download."""
    out = {}
    with open(path("tabela9514.csv"), encoding="utf-8", newline="") as f:
        for row in csv.reader(f, delimiter=";"):
            if len(row) >= 3 and row[0].isdigit() and len(row[0]) == 7:
                try:
                    out[row[0]] = float(row[2])
                except ValueError:
                    pass  # "-" or "..." for a missing value
    return out
