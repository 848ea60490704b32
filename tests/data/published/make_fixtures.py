#!/usr/bin/python3
"""Makes the small fixtures of the published-file readers from the real files.

Run with Debian's python3-dbfread, python3-xlrd, python3-xlwt and python3-openpyxl:
    /usr/bin/python3 make_fixtures.py /work/shared/realdata
Each fixture keeps real rows of Acre (12), cut down, and a few rows of Rondônia (11)
to show what is left out.
"""
import io, os, struct, sys, tempfile, zipfile
import dbfread, openpyxl, xlrd, xlwt

src = sys.argv[1]
out = os.path.dirname(os.path.abspath(__file__))


def dbf_rows(zname):
    z = zipfile.ZipFile(os.path.join(src, zname))
    member = z.namelist()[0]
    d = tempfile.mkdtemp()
    z.extract(member, d)
    return list(dbfread.DBF(os.path.join(d, member), encoding='cp1252'))


def write_dbf(fields, rows):
    """dBase III: fields as (name, type, length, decimals)."""
    length = 1 + sum(f[2] for f in fields)
    head = struct.pack('<BBBBIHH20x', 3, 126, 1, 1, len(rows), 32 + 32 * len(fields) + 1, length)
    for name, typ, ln, dec in fields:
        head += struct.pack('<11sc4xBB14x', name.encode(), typ.encode(), ln, dec)
    body = b''.join(b' ' + b''.join((str(v).rjust(f[2]) if f[1] == 'N' else str(v).ljust(f[2])).encode('cp1252')
                                    for f, v in zip(fields, r)) for r in rows)
    return head + b'\r' + body + b'\x1a'


POP_FIELDS = [('COD_MUN', 'C', 7, 0), ('ANO', 'C', 4, 0), ('SEXO', 'C', 4, 0), ('IDADE', 'C', 3, 0), ('POP', 'N', 9, 0)]
pop00, pop10 = dbf_rows('POPSBR00.zip'), dbf_rows('POPSBR10.zip')
ac00 = [r for r in pop00 if r['COD_MUN'].startswith('12')]
ac10 = [r for r in pop10 if r['COD_MUN'].startswith('12')]
ro10 = [r for r in pop10 if r['COD_MUN'] == '1100015'][:5]
rows = [(r['COD_MUN'], r['ANO'], r['SEXO'], r['IDADE'], int(r['POP'])) for r in ro10 + ac00 + ac10]
with zipfile.ZipFile(os.path.join(out, 'datasus_ac.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('popac.dbf', write_dbf(POP_FIELDS, rows))
# Another table in the same container.
with zipfile.ZipFile(os.path.join(out, 'outra_tabela.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('municipios.dbf', write_dbf([('CODIGO', 'C', 7, 0), ('NOME', 'C', 30, 0)],
                                           [('1200401', 'Rio Branco'), ('1200013', 'Acrelandia')]))

# A SIDRA download by sex and single age, from the 2010 rows: two
# municipalities of Acre and one of Rondônia. The 80+ of each sex is spread
# over "80 anos", "81 anos", "85 anos" and "100 anos ou mais" so that folding shows.
muns = {'1200401': 'Rio Branco (AC)', '1200013': 'Acrelândia (AC)', '1100015': "Alta Floresta D'Oeste (RO)"}
counts = {}
for r in pop10:
    if r['COD_MUN'] in muns:
        counts[(r['COD_MUN'], r['SEXO'], int(r['IDADE']))] = int(r['POP'])
ages = ['Total', 'Menos de 1 ano', '1 ano'] + ['%d anos' % a for a in range(2, 100)] + ['100 anos ou mais']
sexes = ['Total', 'Homens', 'Mulheres']


def age_value(mun, sex, label):
    if label == 'Total':
        return sum(counts[(mun, sex, a)] for a in range(81))
    a = 0 if label.startswith('Menos') else int(label.split()[0])
    if a < 80:
        return counts[(mun, sex, a)]
    top = counts[(mun, sex, 80)]
    return {80: top - 4, 81: 1, 85: 2, 100: 1}.get(a, 0)


grid = [['Tabela 1552 - População residente, por sexo e idade'], ['Variável - População residente (Pessoas)'],
        ['Cód.', 'Município', 'Ano x Sexo x Idade'], ['', '', '2010'],
        ['', ''] + sum([[s] + [''] * (len(ages) - 1) for s in sexes], []),
        ['', ''] + ages * len(sexes)]
for mun, name in muns.items():
    line = [mun, name]
    for s in sexes:
        for label in ages:
            if s == 'Total':
                v = sum(age_value(mun, x, label) for x in ('1', '2'))
            else:
                v = age_value(mun, '1' if s == 'Homens' else '2', label)
            # SIDRA marks: "-" a true zero; ".." not available (here where the count is 0).
            line.append('-' if v == 0 and label == '90 anos' else '..' if v == 0 and label == '95 anos' else v)
    grid.append(line)
grid.append(['Fonte: IBGE - Censo Demográfico'])


def csv_line(cells):
    return ';'.join('"%s"' % c if isinstance(c, str) and c else str(c) for c in cells)


with open(os.path.join(out, 'sidra_sexo_idade.csv'), 'w', encoding='utf-8', newline='') as f:
    f.write('\n'.join(csv_line(l) for l in grid) + '\n')
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Tabela'
for r, line in enumerate(grid, 1):
    for c, v in enumerate(line, 1):
        if v != '':
            ws.cell(r, c, v)
wb.create_sheet('Notas').cell(1, 1, 'Notas')
wb.save(os.path.join(out, 'sidra_sexo_idade.xlsx'))

# A SIDRA table by age groups, which a census cannot take.
groups = ['0 a 4 anos', '5 a 9 anos', '10 a 14 anos']
g = [['Tabela 200 - População residente, por sexo e grupos de idade'], ['Variável - População residente (Pessoas)'],
     ['Cód.', 'Município', 'Ano x Sexo x Grupo de idade'.replace('Grupo de idade', 'Idade')], ['', '', '2010'],
     ['', '', 'Homens', '', '', 'Mulheres', '', ''], ['', ''] + groups * 2,
     ['1200401', 'Rio Branco (AC)', 14000, 13000, 12000, 13500, 12800, 11900], ['Fonte: IBGE - Censo Demográfico']]
with open(os.path.join(out, 'sidra_grupos.csv'), 'w', encoding='utf-8', newline='') as f:
    f.write('\n'.join(csv_line(l) for l in g) + '\n')

# The IBGE workbooks cut to Acre's first three years, a regional sheet before it.
def copy_sheet(book, name, rows, cols, wbout, as_name=None):
    s = book.sheet_by_name(name)
    o = wbout.add_sheet(as_name or name)
    for r in range(min(rows, s.nrows)):
        for c in range(min(cols, s.ncols)):
            v = s.cell_value(r, c)
            if v != '':
                o.write(r, c, v)


proj = xlrd.open_workbook(os.path.join(src, 'projecoes_2018_populacao_idade_simples_2010_2060_20201209.xls'))
w = xlwt.Workbook(encoding='utf-8')
copy_sheet(proj, 'Norte', 12, 4, w)
copy_sheet(proj, 'AC', 291, 4, w)
w.save(os.path.join(out, 'projecao_ac.xls'))
w = xlwt.Workbook(encoding='utf-8')
copy_sheet(proj, 'Norte', 291, 4, w)
copy_sheet(proj, 'RO', 291, 4, w)
w.save(os.path.join(out, 'projecao_sem_ac.xls'))
ind = xlrd.open_workbook(os.path.join(src, 'projecoes_2018_indicadores.xls'))
w = xlwt.Workbook(encoding='utf-8')
copy_sheet(ind, 'Norte', 8, 37, w)
copy_sheet(ind, 'AC', 8, 37, w)
w.save(os.path.join(out, 'indicadores_ac.xls'))

# SIDRA table 9514 as published (totals by municipality only), cut to its first lines.
with open(os.path.join(src, 'tabela9514.csv'), encoding='utf-8') as f:
    lines = f.read().splitlines()
with open(os.path.join(out, 'sidra_totais_municipio.csv'), 'w', encoding='utf-8', newline='') as f:
    f.write('\n'.join(lines[:12] + lines[-1:]) + '\n\n')
