"""The projection methods compared with a later population, one state at a time.

Arrays are [municipality, sex, age] (sex 0 men, 1 women; ages 0..80) unless said.
`sistema` follows the program's seven steps: growth coefficients, K factor,
child/woman ratio, fertility, age interpolation, projection and pro-rating.
"""
import os

import numpy as np

from realdata import AGES, REPO

GROUPS = 17


def rnd(x):
    """Nearest whole number, a half to the even neighbour (numpy's rint does exactly that)."""
    return np.rint(x)


def read_multipliers(name="karup-king"):
    """The multiplier rows of the program's reference data file, as a [rows, weights] array."""
    rows, inside = [], False
    with open(os.path.join(REPO, "resources", "data", "multipliers.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                inside = line == "[%s]" % name
                continue
            if inside:
                rows.append([float(v) for v in line.split(";")])
    return np.array(rows)


def as_imported(census):
    """A census as the program holds it after import: every count below 1 (rounded) becomes 1."""
    c = np.array(census, dtype=float)
    c[rnd(c) < 1] = 1.0
    return c


def group(single):
    """Single ages 0..80 -> the 17 five-year groups (group 17 = 80 and over): [..., 17]."""
    g = np.zeros(single.shape[:-1] + (GROUPS,))
    for k in range(16):
        g[..., k] = single[..., 5 * k:5 * k + 5].sum(axis=-1)
    g[..., 16] = single[..., 80]
    return g


def census_interval(y1, m1, y2, m2):
    return (y2 + m2 / 12.0) - (y1 + m1 / 12.0)


def cohort_shift(d):
    if 2.5 <= d <= 7.5:
        return 1
    if 7.5 < d <= 12.5:
        return 2
    raise ValueError("intervalo entre censos não tratado: %r" % d)


def census_ratios(g1, g2, n):
    """Cohort growth between the censuses by age group: [..., 2, 17], position 16 stays 0."""
    c = np.zeros_like(g1)
    if n == 1:
        c[..., 0:15] = g2[..., 1:16] / g1[..., 0:15]
        c[..., 15] = g2[..., 16] / (g1[..., 15] + g1[..., 16])
    else:
        c[..., 1:16] = g2[..., 2:17] / g1[..., 0:15]
        c[..., 0] = c[..., 1]
    return c


def k_factors(cr_mun, cr_state, n, e):
    """K factor per municipality, sex and single age: [m, 2, 81]."""
    a = cr_mun[..., 0:16] / cr_state[None, ..., 0:16]
    r = a.copy()
    if n == 2:
        r[..., 1:15] = (a[..., 0:14] + a[..., 2:16]) / 2
    k = np.zeros(cr_mun.shape)
    k[..., 0:16] = r ** e
    old = (k[..., 12] + k[..., 13] + k[..., 14]) / 3
    for g in range(11, 17):
        k[..., g] = old
    single = np.repeat(k, 5, axis=-1)[..., :AGES]
    single[..., 0] = np.sqrt(k[..., 0])
    return single


def interpolate(groups, method="karup-king", mult=None):
    """Five-year groups [..., 17] -> single ages [..., 81]; the open group is carried over."""
    if mult is None:
        mult = read_multipliers(method)
    G = groups
    S = np.zeros(groups.shape[:-1] + (AGES,))
    if method == "karup-king":
        KK = mult
        for t in range(5):
            S[..., t] = KK[t, 0] * G[..., 0] + KK[t, 1] * G[..., 1] + KK[t, 2] * G[..., 2]
            for g in range(1, 15):
                S[..., 5 * g + t] = (KK[5 + t, 0] * G[..., g - 1] + KK[5 + t, 1] * G[..., g]
                                     + KK[5 + t, 2] * G[..., g + 1])
            S[..., 75 + t] = (KK[10 + t, 0] * G[..., 13] + KK[10 + t, 1] * G[..., 14]
                              + KK[10 + t, 2] * G[..., 15])
    else:
        SP = mult
        for x in range(10):
            S[..., x] = sum(SP[x, c] * G[..., c] for c in range(4))
        for t in range(5):
            for g in range(2, 14):
                S[..., 5 * g + t] = sum(SP[10 + t, c] * G[..., g - 2 + c] for c in range(5))
            S[..., 70 + t] = sum(SP[15 + t, c] * G[..., 11 + c] for c in range(4))
            S[..., 75 + t] = sum(SP[20 + t, c] * G[..., 12 + c] for c in range(4))
    S[..., 80] = G[..., 16]
    return S


def prorate(P, U):
    """Scales every age and sex of P [m, 2, 81] to the state's U [2, 81] and gives the
    remaining whole persons to the largest municipality (or those tied for largest)."""
    P = P.copy()
    T = rnd(P).sum(axis=0)
    if np.any(T == 0):
        raise ZeroDivisionError("idade sem população arredondada na UF (prorrateio)")
    P = P / (T / U)[None]
    R = rnd(P)
    for s in range(2):
        for a in range(AGES):
            col = R[:, s, a]
            M = max(0.0, col.max())
            L = np.nonzero(col == M)[0]
            D = int(U[s, a] - col.sum())
            if D == 0 or len(L) == 0:
                continue
            q = int(D / len(L))  # truncated toward zero
            P[L, s, a] += q
            D -= q * len(L)
            step = 1 if D > 0 else -1
            i = 0
            while D != 0:
                P[L[i % len(L)], s, a] += step
                D -= step
                i += 1
    return P


def sistema(c1, c2, state_proj, fertility, survival, sex_ratio=105.0, interval=10.0,
            years=None, steps=7, damping=1.0, method="karup-king"):
    """The program's projection from the censuses c1, c2 [m, 2, 81] (raw counts).

    state_proj [rows, 2, 81], fertility [rows, 7] and survival [rows, 2] start at the year of
    census 2. Returns {year offset (1..): whole persons [m, 2, 81]} and the unrounded values.
    """
    n = cohort_shift(interval)
    e = 1.0 / interval
    g1 = group(as_imported(c1))
    g2 = group(as_imported(c2))

    # Step 1: growth coefficients of the state projection and of the censuses.
    U = np.asarray(state_proj, dtype=float)
    crp = np.zeros((len(U) - 1, 2, 80))
    crp[:, :, 0:79] = U[1:, :, 1:80] / U[:-1, :, 0:79]
    crp[:, :, 79] = U[1:, :, 80] / (U[:-1, :, 79] + U[:-1, :, 80])
    cr_state = census_ratios(g1.sum(axis=0), g2.sum(axis=0), n)
    cr_mun = census_ratios(g1, g2, n)

    # Step 2: K factors, damped to K^a when asked.
    K = k_factors(cr_mun, cr_state, n, e)
    if damping != 1.0:
        K = K ** damping

    # Step 3: child/woman ratio of census 2 (children 0-4, women of groups 4 to 8).
    children = g2[:, 0, 0] + g2[:, 1, 0]
    women = g2[:, 1, 3:8].sum(axis=1)
    idf = (children / women) / (children.sum() / women.sum())

    # Step 4: averaged state rates of consecutive years, scaled by idf; row j serves year j+1.
    F = np.asarray(fertility, dtype=float)
    avg = (F[:-1] + F[1:]) / 2
    tft = 5 * avg.sum(axis=1)
    rates = (avg / tft[:, None])[:, None, :] * (tft[:, None] * idf[None, :])[:, :, None]

    # Step 5: single ages of census 2.
    P = interpolate(g2, method)

    # Step 6 (and 7): year by year.
    B = (np.asarray(survival, dtype=float)[:-1] + np.asarray(survival, dtype=float)[1:]) / 2
    Y = min(len(avg), len(B))
    if years is not None:
        Y = min(Y, years)
    pm = sex_ratio / (sex_ratio + 100.0)
    out_int, out_dec = {}, {}
    for s in range(Y):
        cr = crp[s]
        Q = np.zeros_like(P)
        Q[:, :, 1:80] = P[:, :, 0:79] * cr[None, :, 0:79] * K[:, :, 1:80]
        Q[:, :, 80] = (P[:, :, 79] + P[:, :, 80]) * cr[None, :, 79] * K[:, :, 80]
        W = np.zeros((len(P), 7))
        for g in range(7):
            x0 = 15 + 5 * g
            W[:, g] = rnd((P[:, 1, x0:x0 + 5] + Q[:, 1, x0:x0 + 5]).sum(axis=1) / 2)
        N = (W * rates[s]).sum(axis=1)
        Q[:, 0, 0] = N * pm * B[s, 0] * K[:, 0, 0]
        Q[:, 1, 0] = N * (1 - pm) * B[s, 1] * K[:, 1, 0]
        if steps == 7:
            Q = prorate(Q, U[s + 1])
        P = Q
        out_int[s + 1] = rnd(P)
        out_dec[s + 1] = P.copy()
    return out_int, out_dec


def aibi(t1, t2, S_T):
    """Share of growth: municipal totals at T from census totals t1, t2 and the state total."""
    a = (t2 - t1) / (t2.sum() - t1.sum())
    b = t2 - a * t2.sum()
    P = a * S_T + b
    if np.any(P < 0):
        P = np.where(P < 0, 0.0, P)
        P = P * (S_T / P.sum())
    return P


def participacao_constante(t2, S_T):
    return t2 / t2.sum() * S_T


def hamilton_perry(c1, c2, S_T, n=10, H=12):
    """Cohort-change ratios over n years, child/woman ratios under age n, then to T = t1 + H,
    controlled to the state by age and sex. c1, c2 [m, 2, 81]; S_T [2, 81]. Returns [m, 2, 81]."""
    def ccr(a1, a2):
        """Ratios for ages n..80 (numerator, denominator) over the last axis."""
        num = np.zeros(a1.shape)
        den = np.zeros(a1.shape)
        num[..., n:80] = a2[..., n:80]
        den[..., n:80] = a1[..., 0:80 - n]
        num[..., 80] = a2[..., 80]
        den[..., 80] = a1[..., 80 - n:].sum(axis=-1)
        return num, den

    def ratio(num, den, state_num, state_den):
        state = np.divide(state_num, state_den, out=np.zeros_like(state_num), where=state_den != 0)
        own = np.divide(num, den, out=np.zeros_like(num), where=den != 0)
        return np.where(den != 0, own, state[None])

    num, den = ccr(c1, c2)
    snum, sden = ccr(c1.sum(axis=0), c2.sum(axis=0))
    R = ratio(num, den, snum, sden)
    P = np.zeros(c2.shape)
    P[..., n:80] = R[..., n:80] * c2[..., 0:80 - n]
    P[..., 80] = R[..., 80] * c2[..., 80 - n:].sum(axis=-1)

    W2 = c2[:, 1, 15:50].sum(axis=1)
    Wn = P[:, 1, 15:50].sum(axis=1)
    sW2 = W2.sum()
    state_cwr = c2.sum(axis=0)[:, 0:n] / sW2 if sW2 else np.zeros((2, n))
    for i in range(len(c2)):
        cwr = c2[i, :, 0:n] / W2[i] if W2[i] != 0 else state_cwr
        P[i, :, 0:n] = cwr * Wn[i]

    f = H / n
    both = (c2 > 0) & (P > 0)
    geo = c2 * np.power(np.divide(P, c2, out=np.ones_like(P), where=c2 > 0), f)
    lin = np.maximum(c2 + (P - c2) * f, 0.0)
    PT = np.where(both, geo, lin)
    tot = PT.sum(axis=0)
    scale = np.divide(S_T, tot, out=np.zeros_like(tot), where=tot != 0)
    return PT * scale[None]


def spread(totals, structure):
    """Municipal totals given the age and sex structure of a projected year (whole persons
    [m, 2, 81]), as the external adapter does with pro-rating: rounded shares, then the
    difference to the rounded total spread over the ages and handed to the largest counts."""
    out = np.zeros(structure.shape)
    for i, P in enumerate(rnd(totals)):
        Hm, Mm = structure[i, 0].astype(float), structure[i, 1].astype(float)
        T = Hm.sum() + Mm.sum()
        if T == 0:
            continue
        H = rnd(Hm / T * P)
        M = rnd(Mm / T * P)
        D = P - (H.sum() + M.sum())
        if D != 0:
            H = rnd(H + D / 81)
            M = rnd(M + D / 81)
            maxH = max(0.0, H.max())
            maxM = max(0.0, M.max())
            D = P - (H.sum() + M.sum())
            s = 1 if D > 0 else -1
            a = 0
            while D != 0:
                if H[a] == maxH:
                    H[a] += s
                    maxH += s
                    D -= s
                    if D == 0:
                        break
                if M[a] == maxM:
                    M[a] += s
                    maxM += s
                    D -= s
                    if D == 0:
                        break
                a = (a + 1) % AGES
        out[i, 0], out[i, 1] = H, M
    return out
