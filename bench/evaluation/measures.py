"""Error measures of projected municipal populations against observed ones."""
import numpy as np

CLASSES = ["< 5.000", "5.000–20.000", "20.000–100.000", "100.000 e mais"]
BOUNDS = [5000, 20000, 100000]


def size_class(observed):
    """Index into CLASSES; a bound belongs to the upper class."""
    return int(np.searchsorted(BOUNDS, observed, side="right"))


def summary(P, O):
    """MAPE, MALPE, MdAPE, WAPE (all in %) and the count, over paired arrays."""
    P = np.asarray(P, dtype=float)
    O = np.asarray(O, dtype=float)
    if len(O) == 0:
        return {"municipios": 0, "mape": float("nan"), "malpe": float("nan"),
                "mdape": float("nan"), "wape": float("nan")}
    e = 100.0 * (P - O) / O
    return {"municipios": len(O),
            "mape": float(np.mean(np.abs(e))),
            "malpe": float(np.mean(e)),
            "mdape": float(np.median(np.abs(e))),
            "wape": float(100.0 * np.abs(P - O).sum() / O.sum())}


def evaluate(codes, projected, observed):
    """Measures of municipal totals. projected, observed: {code: total} (a code missing on
    either side, or observed 0, is left out and counted)."""
    kept = [c for c in codes if c in projected and observed.get(c, 0) > 0]
    left_out = len(set(codes) | set(observed)) - len(kept)
    P = np.array([projected[c] for c in kept], dtype=float)
    O = np.array([observed[c] for c in kept], dtype=float)
    result = {"estado": summary(P, O), "deixados": left_out, "classes": {}}
    cls = np.array([size_class(o) for o in O], dtype=int)
    for k, name in enumerate(CLASSES):
        sel = cls == k
        result["classes"][name] = summary(P[sel], O[sel])
    e = 100.0 * (P - O) / O if len(O) else np.array([])
    order = np.argsort(-np.abs(e), kind="stable")[:10]
    result["maiores"] = [(kept[i], P[i], O[i], e[i]) for i in order]
    result["por_municipio"] = {c: (P[i], O[i], e[i]) for i, c in enumerate(kept)}
    return result


def by_sex_and_group(P, O):
    """MAPE per sex over the municipality x age-group cells with observed > 0.
    P, O: [m, 2, 81] of the same municipalities. Returns [MAPE men, MAPE women]."""
    def groups(a):
        g = np.zeros(a.shape[:-1] + (17,))
        for k in range(16):
            g[..., k] = a[..., 5 * k:5 * k + 5].sum(axis=-1)
        g[..., 16] = a[..., 80]
        return g
    Pg, Og = groups(P), groups(O)
    out = []
    for s in range(2):
        p, o = Pg[:, s].ravel(), Og[:, s].ravel()
        keep = o > 0
        out.append(float(np.mean(np.abs(100.0 * (p[keep] - o[keep]) / o[keep]))) if keep.any()
                   else float("nan"))
    return out
