#!/usr/bin/python3
"""Projection methods against a later population, on the published Brazilian files.

    evaluate.py evidence [--out EVIDENCE.md]     every state: methods, measures, evidence
    evaluate.py state UF [--a A]                 one state's summary table (semicolon text)
    evaluate.py convert UF OUTDIR                the program's input files for one state
    evaluate.py compare FILE UF [--a A]          a `demovia-cli evaluate` output against ours
    evaluate.py check-run UF YEARFILE [--a A]    a year table the program exported against ours
"""
import argparse
import os
import pickle
import sys
import time

import numpy as np

import methods as M
import measures as ME
import realdata as RD

CENSUS1_YEAR, CENSUS2_YEAR, MONTH = 2000, 2010, 7
EVAL_YEAR = 2022
DAMPINGS = [0.0, 0.25, 0.5, 0.75, 1.0]
DEFAULT_A = 0.5
SEX_RATIO = 105.0  # the program's default sex ratio at birth when conf.ini names none
HERE = os.path.dirname(os.path.abspath(__file__))


# ---------------------------------------------------------------- inputs

def _cache_file():
    return os.path.join(os.environ.get("TMPDIR", "/tmp"), "demovia-evaluation-cache.pickle")


def load_all():
    """Censuses 2000 and 2010 of every state, 2022 of the 13, SIDRA 2022 totals; cached
    in TMPDIR keyed on the files' sizes and times, since reading the dBase files is slow."""
    names = ["POPSBR00.zip", "POPSBR10.zip", "POPSBR22-13UF.zip", "tabela9514.csv"]
    key = [(n, os.stat(RD.path(n)).st_size, os.stat(RD.path(n)).st_mtime) for n in names]
    try:
        with open(_cache_file(), "rb") as f:
            cached = pickle.load(f)
        if cached["key"] == key:
            return cached["data"]
    except (OSError, EOFError, pickle.UnpicklingError, KeyError):
        pass
    data = {"c00": RD.read_datasus_zip(names[0]), "c10": RD.read_datasus_zip(names[1]),
            "c22": RD.read_datasus_zip(names[2]), "sidra": RD.read_sidra_totals()}
    try:
        with open(_cache_file(), "wb") as f:
            pickle.dump({"key": key, "data": data}, f)
    except OSError:
        pass
    return data


class StateInputs:
    def __init__(self, data, uf):
        self.uf = uf
        self.codes = data["c10"][uf].codes
        self.c1 = data["c00"][uf].take(self.codes)
        self.c2 = data["c10"][uf].take(self.codes)
        self.state_proj = RD.read_state_projection(uf)
        self.fertility = RD.read_fertility(uf)
        self.survival = RD.read_survival(uf)
        self.observed_ages = data["c22"][uf] if uf in data["c22"] else None
        if self.observed_ages is not None:
            self.observed = {c: float(v) for c, v in
                             zip(self.observed_ages.codes, self.observed_ages.totals())}
        else:
            prefix = "%02d" % uf
            self.observed = {c: v for c, v in data["sidra"].items() if c.startswith(prefix)}


# ---------------------------------------------------------------- methods

def project(inp, dampings=DAMPINGS, raw_census=False):
    """{method name: (totals [m], ages [m, 2, 81] or None)} for one state, year EVAL_YEAR."""
    H = EVAL_YEAR - CENSUS2_YEAR
    interval = M.census_interval(CENSUS1_YEAR, MONTH, CENSUS2_YEAR, MONTH)
    out = {}
    for a in sorted(set(dampings) | {1.0, DEFAULT_A}):
        ints, _ = M.sistema(inp.c1, inp.c2, inp.state_proj, inp.fertility, inp.survival,
                            sex_ratio=SEX_RATIO, interval=interval, years=H, damping=a)
        ages = ints[H]
        name = "sistema" if a == 1.0 else "k-amortecido a=%g" % a
        out[name] = (ages.sum(axis=(1, 2)), ages)
    out["k-amortecido a=1"] = out["sistema"]
    out["k-amortecido"] = out["k-amortecido a=%g" % DEFAULT_A]

    c1 = inp.c1 if raw_census else M.as_imported(inp.c1)
    c2 = inp.c2 if raw_census else M.as_imported(inp.c2)
    t1, t2 = c1.sum(axis=(1, 2)), c2.sum(axis=(1, 2))
    S = inp.state_proj[H]
    structure = out["sistema"][1]
    ai = M.aibi(t1, t2, S.sum())
    out["aibi"] = (ai, None)
    out["participacao-constante"] = (M.participacao_constante(t2, S.sum()), None)
    hp = M.hamilton_perry(c1, c2, S, n=CENSUS2_YEAR - CENSUS1_YEAR, H=H)
    out["hamilton-perry"] = (hp.sum(axis=(1, 2)), hp)
    for other in ["k-amortecido", "sistema", "hamilton-perry"]:
        out["media %s+aibi" % other] = ((out[other][0] + ai) / 2, None)
    out["media"] = out["media k-amortecido+aibi"]
    for name, (tot, ages) in list(out.items()):
        if ages is None:
            out[name] = (tot, (name, structure))  # spread lazily, only where the ages are asked
    return out


def ages_of(entry):
    tot, ages = entry
    if isinstance(ages, tuple):
        return M.spread(tot, ages[1])
    return ages


def measure_state(inp, proj):
    res = {}
    for name, (tot, _) in proj.items():
        res[name] = ME.evaluate(inp.codes, dict(zip(inp.codes, tot)), inp.observed)
    return res


# ---------------------------------------------------------------- evidence

SHOWN = ["sistema", "k-amortecido", "aibi", "participacao-constante", "hamilton-perry",
         "media k-amortecido+aibi", "media sistema+aibi", "media hamilton-perry+aibi"]


def candidates():
    names = ["sistema"] + ["k-amortecido a=%g" % a for a in DAMPINGS if a != 1.0]
    names += ["aibi", "participacao-constante", "hamilton-perry",
              "media k-amortecido+aibi", "media sistema+aibi", "media hamilton-perry+aibi"]
    return names


def fmt(v, d=2):
    return ("%.*f" % (d, v)) if v == v else "–"


def choose(results, ufs):
    """The rule fixed before looking: lowest mean state MAPE over the states; a tie (within
    0.01 point) goes to the method with fewer states lost to aibi."""
    rows = []
    for name in candidates():
        mean = np.mean([results[uf][name]["estado"]["mape"] for uf in ufs])
        losses = sum(results[uf][name]["estado"]["mape"] > results[uf]["aibi"]["estado"]["mape"]
                     for uf in ufs)
        rows.append((name, mean, losses))
    best = min(rows, key=lambda r: r[1])
    tied = [r for r in rows if r[1] - best[1] <= 0.01]
    return min(tied, key=lambda r: (r[2], r[1])), rows


def pooled(results, ufs, name):
    P, O = [], []
    for uf in ufs:
        for c, (p, o, e) in results[uf][name]["por_municipio"].items():
            P.append(p)
            O.append(o)
    return ME.summary(P, O)


def evidence(out_path, raw_census=False):
    t0 = time.time()
    data = load_all()
    abbr = RD.uf_abbreviations()
    results, sexage, inputs, projs = {}, {}, {}, {}
    for uf in RD.EVAL_UFS + RD.HELDOUT_UFS:
        inp = inputs[uf] = StateInputs(data, uf)
        proj = projs[uf] = project(inp, raw_census=raw_census)
        results[uf] = measure_state(inp, proj)
        if inp.observed_ages is not None:
            O = inp.observed_ages.take(inp.codes)
            sexage[uf] = {n: ME.by_sex_and_group(ages_of(proj[n]), O) for n in SHOWN}
        print("UF %d: %d municípios, %.1f s" % (uf, len(inp.codes), time.time() - t0),
              file=sys.stderr)
    elapsed = time.time() - t0

    L = []
    w = L.append
    w("# Evidence: projection methods against the 2022 population\n")
    w("Measured by `bench/evaluation/evaluate.py evidence` (%.0f s on the development machine). "
      "2022 projected from the populations of 1 July 2000 and 1 July 2010 (DATASUS), the "
      "state's own 2010–2024 population as the larger area, IBGE 2018 fertility rates, survival at "
      "birth derived from IBGE infant mortality, sex ratio at birth %g, Karup-King, 7 steps. "
      "Census inputs %s. Percentages are %% errors of municipal totals.\n"
      % (elapsed, SEX_RATIO, "as published (no floor)" if raw_census else
         "as the program holds them after import (every count below 1 becomes 1)"))
    w("Measured states (2022 DATASUS population by age and sex): %s.  " %
      ", ".join("%d %s" % (u, abbr[u]) for u in RD.EVAL_UFS))
    w("Held-out states (2022 census totals, SIDRA table 9514): %s.\n" %
      ", ".join("%d %s" % (u, abbr[u]) for u in RD.HELDOUT_UFS))
    w("The recommendation rule, fixed before the figures were seen: **the lowest mean state MAPE "
      "over the 13 measured states; a tie within 0.01 point goes to the method that loses to "
      "`aibi` in fewer states.** Candidates: every method below, `k-amortecido` at every a, and the "
      "three blends. It is then checked, unchanged, on the held-out states.\n")

    for title, ufs in [("Measured states", RD.EVAL_UFS), ("Held-out states", RD.HELDOUT_UFS)]:
        w("## %s: mean over the states\n" % title)
        w("| method | mean MAPE | mean MALPE | mean MdAPE | mean WAPE | states better than aibi "
          "| pooled MAPE (all municipalities) |")
        w("|---|---|---|---|---|---|---|")
        for name in candidates():
            e = [results[uf][name]["estado"] for uf in ufs]
            wins = sum(results[uf][name]["estado"]["mape"] < results[uf]["aibi"]["estado"]["mape"]
                       for uf in ufs)
            pool = pooled(results, ufs, name)
            w("| %s | %s | %s | %s | %s | %s | %s (%d) |" % (
                name, fmt(np.mean([x["mape"] for x in e])), fmt(np.mean([x["malpe"] for x in e])),
                fmt(np.mean([x["mdape"] for x in e])), fmt(np.mean([x["wape"] for x in e])),
                "–" if name == "aibi" else "%d of %d" % (wins, len(ufs)),
                fmt(pool["mape"]), pool["municipios"]))
        w("")

    left = sum(results[uf]["sistema"]["deixados"] for uf in RD.EVAL_UFS + RD.HELDOUT_UFS)
    w("Municipalities left out of the measures (observed 0, or missing on either side): %d.\n"
      % left)
    w("## Per state (measured states): MAPE / MALPE / MdAPE / WAPE\n")
    w("| UF | mun. | " + " | ".join(SHOWN) + " |")
    w("|---|---|" + "---|" * len(SHOWN))
    for uf in RD.EVAL_UFS:
        r = results[uf]
        w("| %s | %d | " % (abbr[uf], r["sistema"]["estado"]["municipios"]) + " | ".join(
            "%s / %s / %s / %s" % tuple(fmt(r[n]["estado"][k]) for k in
                                        ("mape", "malpe", "mdape", "wape")) for n in SHOWN) + " |")
    w("")
    w("## Per state (held-out states): MAPE\n")
    w("| UF | mun. | " + " | ".join(SHOWN) + " |")
    w("|---|---|" + "---|" * len(SHOWN))
    for uf in RD.HELDOUT_UFS:
        r = results[uf]
        w("| %s | %d | " % (abbr[uf], r["sistema"]["estado"]["municipios"])
          + " | ".join(fmt(r[n]["estado"]["mape"]) for n in SHOWN) + " |")
    w("")

    w("## Sensitivity of `k-amortecido` to a (measured states)\n")
    w("| a | mean MAPE | better than aibi | mean MAPE of its blend with aibi |")
    w("|---|---|---|---|")
    for a in DAMPINGS:
        name = "sistema" if a == 1.0 else "k-amortecido a=%g" % a
        m = np.mean([results[uf][name]["estado"]["mape"] for uf in RD.EVAL_UFS])
        wins = sum(results[uf][name]["estado"]["mape"] < results[uf]["aibi"]["estado"]["mape"]
                   for uf in RD.EVAL_UFS)
        w("| %g | %s | %d of %d | %s |" % (a, fmt(m), wins, len(RD.EVAL_UFS),
                                           fmt(blend_mape(inputs, projs, name))))
    w("")

    w("## By sex and age group (measured states, mean over the states of the cell MAPE)\n")
    w("| method | men | women |")
    w("|---|---|---|")
    for n in SHOWN:
        w("| %s | %s | %s |" % (n, fmt(np.mean([sexage[uf][n][0] for uf in RD.EVAL_UFS])),
                                fmt(np.mean([sexage[uf][n][1] for uf in RD.EVAL_UFS]))))
    w("\nTotals-only methods (aibi, participacao-constante and the blends) get the age and sex "
      "structure of `sistema` in 2022 through the adapter's spreading.\n")

    best, rows = choose(results, RD.EVAL_UFS)
    held_best, held_rows = choose(results, RD.HELDOUT_UFS)
    held = {r[0]: r for r in held_rows}
    rank = sorted(held_rows, key=lambda r: r[1])
    w("## Recommendation\n")
    with_a = (" (`k-amortecido` with a = %g)" % DEFAULT_A
              if "k-amortecido" in best[0] and "a=" not in best[0] else "")
    w("By the rule: **%s**%s (mean MAPE %s over the 13 measured states, loses to aibi in %d)."
      % (best[0], with_a, fmt(best[1]), best[2]))
    w("On the held-out states the same method has mean MAPE %s and loses to aibi in %d of 13; "
      "there it ranks %d of %d candidates (the rule applied to the held-out states alone would pick "
      "%s, mean MAPE %s)." % (fmt(held[best[0]][1]), held[best[0]][2],
                              [r[0] for r in rank].index(best[0]) + 1, len(rank),
                              held_best[0], fmt(held_best[1])))
    generalises = held_best[0] == best[0] or held[best[0]][1] - held_best[1] <= 0.1
    w("Verdict: %s\n" % ("the choice generalises (best, or within 0.1 point of the best, on the "
                         "held-out states)." if generalises else
                         "the choice does NOT generalise: on the held-out states another "
                         "candidate is better by more than 0.1 point."))
    meas = {r[0]: r for r in rows}
    w("Against `aibi` alone: %s %s on the measured states (%s against %s), %s on the held-out "
      "states (%s against %s)." % (
          best[0], "ahead by %s point" % fmt(meas["aibi"][1] - best[1], 3) if best[0] != "aibi"
          else "is aibi", fmt(best[1], 3), fmt(meas["aibi"][1], 3),
          "ahead by %s point" % fmt(held["aibi"][1] - held[best[0]][1], 3)
          if held[best[0]][1] <= held["aibi"][1] else
          "behind by %s point" % fmt(held[best[0]][1] - held["aibi"][1], 3),
          fmt(held[best[0]][1], 3), fmt(held["aibi"][1], 3)))
    blends = {a: blend_mape(inputs, projs, "sistema" if a == 1.0 else "k-amortecido a=%g" % a)
              for a in DAMPINGS}
    a_best = min(blends, key=blends.get)
    if a_best != DEFAULT_A:
        w("Outside the candidates fixed in advance: the blend of `aibi` with `k-amortecido` at "
          "a = %g measured %s on the measured states (table above); it was not a candidate, so "
          "it is reported, not chosen." % (a_best, fmt(blends[a_best])))
    w("")
    w("Note: the held-out observed totals are the 2022 census counts (SIDRA), whereas the "
      "larger area is the DATASUS state series; the two differ in level, so held-out errors "
      "include that gap for every method alike.\n")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(L))
    print("escrito: %s (%.0f s)" % (out_path, time.time() - t0), file=sys.stderr)


def blend_mape(inputs, projs, name):
    """Mean over the measured states of the MAPE of the mean of a method and aibi."""
    vals = []
    for uf in RD.EVAL_UFS:
        inp, proj = inputs[uf], projs[uf]
        tot = (proj[name][0] + proj["aibi"][0]) / 2
        vals.append(ME.evaluate(inp.codes, dict(zip(inp.codes, tot)), inp.observed)["estado"]["mape"])
    return float(np.mean(vals))


# ---------------------------------------------------------------- one state, converter

PROGRAM_METHODS = ["sistema", "k-amortecido", "aibi", "participacao-constante",
                   "hamilton-perry", "media"]


def state_table(uf, a=DEFAULT_A, raw_census=False):
    global DEFAULT_A
    DEFAULT_A = a
    data = load_all()
    inp = StateInputs(data, uf)
    proj = project(inp, raw_census=raw_census)
    res = measure_state(inp, proj)
    return inp, proj, res


def convert(uf, outdir):
    """Writes the program's input files for one state (and the 2022 population when known)."""
    data = load_all()
    inp = StateInputs(data, uf)
    os.makedirs(outdir, exist_ok=True)

    def num(v):
        v = float(v)
        return str(int(v)) if v.is_integer() else repr(v).replace(".", ",")

    def census(path, counts):
        with open(path, "w", encoding="utf-8") as f:
            for code, c in zip(inp.codes, counts):
                men = [num(v) for v in c[0]] + ["0"]
                women = [num(v) for v in c[1]] + ["0"]
                f.write(";".join(["%02d" % uf, code[2:6]] + men + women) + "\n")

    census(os.path.join(outdir, "censo1.txt"), inp.c1)
    census(os.path.join(outdir, "censo2.txt"), inp.c2)
    if inp.observed_ages is not None:
        census(os.path.join(outdir, "pop%d.txt" % EVAL_YEAR), inp.observed_ages.take(inp.codes))
    with open(os.path.join(outdir, "pop_proj.txt"), "w", encoding="utf-8") as f:
        for row in inp.state_proj:
            f.write(";".join(["%02d" % uf] + [num(v) for v in row.ravel()]) + "\n")
    with open(os.path.join(outdir, "tx_fec.txt"), "w", encoding="utf-8") as f:
        for row in inp.fertility:
            f.write(";".join(["%02d" % uf] + [num(v) for v in row]) + "\n")
    with open(os.path.join(outdir, "rel_nas.txt"), "w", encoding="utf-8") as f:
        for row in inp.survival:
            f.write(";".join(["%02d" % uf] + [num(v) for v in row]) + "\n")
    print("escritos em %s: censo1.txt censo2.txt pop_proj.txt tx_fec.txt rel_nas.txt%s"
          % (outdir, " pop%d.txt" % EVAL_YEAR if inp.observed_ages is not None else ""))
    print("censos: --year %d --month %d e --year %d --month %d; razão de sexo ao nascer %g"
          % (CENSUS1_YEAR, MONTH, CENSUS2_YEAR, MONTH, SEX_RATIO))


# ---------------------------------------------------------------- compare

DECIMAL = ","


def parse_number(text):
    """A number in the program's regional format (DECIMAL; the other mark groups thousands)."""
    t = text.strip().replace("%", "").replace("\u00a0", "").replace(" ", "")
    group = "." if DECIMAL == "," else ","
    return float(t.replace(group, "").replace(DECIMAL, "."))


def parse_program_output(path):
    """The tables of a `demovia-cli evaluate` output, found by their heading rows.
    Returns (summary {method: {field: value}}, totals {method: {mun4: projected}})."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [l.rstrip("\r\n") for l in f]
    summary, totals = {}, {}
    current_method = None
    i = 0
    while i < len(lines):
        cells = [c.strip().lower() for c in lines[i].split(";")]
        if cells[:2] == ["metodo", "municipios"] and "mape" in cells:
            i += 1
            while i < len(lines) and lines[i].strip() and ";" in lines[i]:
                row = [c.strip() for c in lines[i].split(";")]
                if row[0].lower() == "metodo":
                    break
                rec = {}
                for k, v in zip(cells, row):
                    try:
                        rec[k] = parse_number(v) if k != "metodo" and k != "recomendado" else v
                    except ValueError:
                        rec[k] = v
                summary[row[0]] = rec
                i += 1
            continue
        mun_col = next((k for k, c in enumerate(cells) if c in ("mun", "municipio", "município",
                                                                  "codigo", "código")), None)
        proj_col = next((k for k, c in enumerate(cells) if c.startswith("projetad")), None)
        if mun_col is not None and proj_col is not None:
            meth_col = next((k for k, c in enumerate(cells) if c in ("metodo", "método")), None)
            i += 1
            while i < len(lines) and lines[i].strip() and ";" in lines[i]:
                row = [c.strip() for c in lines[i].split(";")]
                try:
                    method = row[meth_col] if meth_col is not None else current_method
                    code = row[mun_col][-5:-1] if len(row[mun_col]) == 7 else row[mun_col][-4:]
                    totals.setdefault(method, {})[code.zfill(4)] = parse_number(row[proj_col])
                except (ValueError, IndexError):
                    break
                i += 1
            continue
        text = lines[i].strip().lower()
        for name in sorted(PROGRAM_METHODS, key=len, reverse=True):
            if name in text and text.count(";") <= 1:
                current_method = name
                break
        i += 1
    return summary, totals


def _differences(theirs, ours, their_totals, our_totals):
    problems = []
    if int(theirs.get("municipios", -1)) != ours["municipios"]:
        problems.append("municipios %s x %d" % (theirs.get("municipios"), ours["municipios"]))
    for k in ("mape", "malpe", "mdape", "wape"):
        if k in theirs and not abs(theirs[k] - ours[k]) <= 0.01:
            problems.append("%s %.4f x %.4f" % (k, theirs[k], ours[k]))
    if their_totals:
        off = [(c, v, our_totals.get(c)) for c, v in their_totals.items()
               if our_totals.get(c) is None or abs(v - our_totals[c]) > 1.0]
        if off:
            problems.append("%d totais municipais fora de 1 pessoa (ex.: %s: %s x %s)"
                            % (len(off), off[0][0], off[0][1], off[0][2]))
    return problems


def compare(path, uf, a=DEFAULT_A, raw_census=False):
    summary, totals = parse_program_output(path)
    if not summary:
        print("FAIL: tabela resumo (metodo;municipios;mape;...) não encontrada em %s" % path)
        return 1
    runs = {}
    for raw in (raw_census, not raw_census):
        inp, proj, res = state_table(uf, a, raw)
        runs[raw] = (res, {name: {c[2:6]: v for c, v in zip(inp.codes, proj[name][0])}
                           for name in PROGRAM_METHODS})
    failures = 0
    for name in PROGRAM_METHODS:
        if name not in summary:
            print("%-24s ausente na saída do programa" % name)
            continue
        res, mine = runs[raw_census]
        problems = _differences(summary[name], res[name]["estado"], totals.get(name), mine[name])
        note = ""
        if problems and name not in ("sistema", "k-amortecido"):
            res2, mine2 = runs[not raw_census]
            if not _differences(summary[name], res2[name]["estado"], totals.get(name), mine2[name]):
                note = (" (confere com os censos %s)"
                        % ("como importados" if raw_census else "publicados, --raw-census"))
        if name not in totals:
            note += " (sem tabela por município: só o resumo comparado)"
        failures += bool(problems)
        print("%-24s %s %s%s" % (name, "FAIL" if problems else "OK", "; ".join(problems), note))
    return 1 if failures else 0


def check_run(uf, path, a=1.0, year=EVAL_YEAR):
    """A year table exported by `demovia-cli export NAME YYYY.dbf` against our projection:
    whole persons equal cell by cell, unrounded values within 1e-6 (the export's decimals)."""
    inp = StateInputs(load_all(), uf)
    H = year - CENSUS2_YEAR
    ints, dec = M.sistema(inp.c1, inp.c2, inp.state_proj, inp.fertility, inp.survival,
                          sex_ratio=SEX_RATIO, years=H, damping=a,
                          interval=M.census_interval(CENSUS1_YEAR, MONTH, CENSUS2_YEAR, MONTH))
    index = {c[2:6]: i for i, c in enumerate(inp.codes)}
    theirs_int = np.full(ints[H].shape, np.nan)
    theirs_dec = np.full(ints[H].shape, np.nan)
    with open(path, encoding="cp1252") as f:
        head = [c.strip().lower() for c in f.readline().split(";")]
        col = {k: head.index(k) for k in ("mun", "idade", "hom_int", "mul_int", "hom_dec", "mul_dec")}
        for line in f:
            row = line.rstrip("\r\n").split(";")
            i, x = index[row[col["mun"]].zfill(4)], int(row[col["idade"]])
            for s, sex in enumerate(("hom", "mul")):
                theirs_int[i, s, x] = parse_number(row[col[sex + "_int"]])
                theirs_dec[i, s, x] = parse_number(row[col[sex + "_dec"]])
    if np.isnan(theirs_int).any():
        print("FAIL: a tabela não tem todas as idades de todos os municípios")
        return 1
    cells = int((theirs_int != ints[H]).sum())
    diff = np.abs(theirs_dec - dec[H])
    worst = float(diff.max())
    # twelve years of products leave rounding noise that grows with the value
    worst_rel = float((diff / np.maximum(1.0, np.abs(dec[H]))).max())
    ok = cells == 0 and worst_rel <= 1e-9
    print("%s: %d de %d células inteiras diferentes; maior diferença dos valores decimais %.3g"
          " (relativa %.3g)" % ("OK" if ok else "FAIL", cells, theirs_int.size, worst, worst_rel))
    return 0 if ok else 1


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--raw-census", action="store_true",
                   help="census counts as published (default: as imported, counts below 1 become 1)")
    sub = p.add_subparsers(dest="cmd", required=True)
    e = sub.add_parser("evidence")
    e.add_argument("--out", default=os.path.join(HERE, "EVIDENCE.md"))
    s = sub.add_parser("state")
    s.add_argument("uf", type=int)
    s.add_argument("--a", type=float, default=DEFAULT_A)
    c = sub.add_parser("convert")
    c.add_argument("uf", type=int)
    c.add_argument("outdir")
    m = sub.add_parser("compare")
    m.add_argument("file")
    m.add_argument("uf", type=int)
    m.add_argument("--a", type=float, default=DEFAULT_A)
    m.add_argument("--decimal-separator", choices=[",", "."], default=",",
                   help="the separator the program wrote its numbers with")
    r = sub.add_parser("check-run")
    r.add_argument("uf", type=int)
    r.add_argument("yearfile")
    r.add_argument("--a", type=float, default=1.0)
    args = p.parse_args(argv)
    if args.cmd == "evidence":
        evidence(args.out, args.raw_census)
    elif args.cmd == "state":
        inp, proj, res = state_table(args.uf, args.a, args.raw_census)
        print("metodo;municipios;mape;malpe;mdape;wape")
        for name in PROGRAM_METHODS:
            r = res[name]["estado"]
            print("%s;%d;%s" % (name, r["municipios"], ";".join(
                ("%.2f" % r[k]).replace(".", ",") for k in ("mape", "malpe", "mdape", "wape"))))
    elif args.cmd == "convert":
        convert(args.uf, args.outdir)
    elif args.cmd == "compare":
        global DECIMAL
        DECIMAL = args.decimal_separator
        return compare(args.file, args.uf, args.a, args.raw_census)
    elif args.cmd == "check-run":
        return check_run(args.uf, args.yearfile, args.a)
    return 0


if __name__ == "__main__":
    sys.exit(main())
