#!/usr/bin/python3
"""Remakes the municipal boundaries shipped with Demovia (mun_UF.shp/.shx/.dbf).

Reads the GeoJSON boundaries of every state (geojs-UF-mun.json, property `id`
= 7-digit IBGE code, `name`), simplifies them and writes one shapefile per
state in WGS 84 longitude/latitude.

The simplification works on shared arcs, not on whole polygons: every border
between two municipalities (and between states) is cut at the points where
three or more boundaries meet, each arc is simplified once (Douglas-Peucker,
ends kept) and both neighbours take the same simplified arc, so no gap or
sliver opens between them.

usage: simplifica_malhas.py SOURCE_FOLDER [OUT_FOLDER] [--tolerance DEGREES]
Needs python3-pyshp and python3-numpy (Debian).
"""
import argparse
import glob
import json
import os
import re

import numpy as np
import shapefile  # python3-pyshp


def douglas_peucker(pts, tol):
    """Indices kept of an open polyline (ends always kept)."""
    n = len(pts)
    if n <= 2:
        return list(range(n))
    a = np.asarray(pts, dtype=float)
    keep = np.zeros(n, dtype=bool)
    keep[0] = keep[-1] = True
    stack = [(0, n - 1)]
    while stack:
        i, j = stack.pop()
        if j <= i + 1:
            continue
        seg = a[i + 1:j]
        p, q = a[i], a[j]
        d = q - p
        length = np.hypot(d[0], d[1])
        if length == 0:
            dist = np.hypot(seg[:, 0] - p[0], seg[:, 1] - p[1])
        else:
            dist = np.abs(d[0] * (seg[:, 1] - p[1]) - d[1] * (seg[:, 0] - p[0])) / length
        k = int(np.argmax(dist))
        if dist[k] > tol:
            m = i + 1 + k
            keep[m] = True
            stack.append((i, m))
            stack.append((m, j))
    return [i for i in range(n) if keep[i]]


def ring_area(ring):
    a = np.asarray(ring, dtype=float)
    x, y = a[:, 0], a[:, 1]
    return 0.5 * float(np.dot(x[:-1], y[1:]) - np.dot(x[1:], y[:-1]))


def load(source):
    states = {}
    for path in sorted(glob.glob(os.path.join(source, 'geojs-*-mun.json'))):
        uf = re.search(r'geojs-(\d\d)-mun', path).group(1)
        with open(path, encoding='utf-8') as f:
            data = json.load(f)
        feats = []
        for ft in data['features']:
            g = ft['geometry']
            polys = [g['coordinates']] if g['type'] == 'Polygon' else g['coordinates']
            rings = [[[tuple(pt[:2]) for pt in ring] for ring in poly] for poly in polys]
            feats.append((ft['properties']['id'], ft['properties']['name'], rings))
        states[uf] = feats
    return states


def simplify_all(states, tol):
    # Neighbours of every point over all rings of all states: a point with
    # more than two is where boundaries meet, and arcs end there.
    neighbours = {}
    for feats in states.values():
        for _, _, polys in feats:
            for poly in polys:
                for ring in poly:
                    pts = ring[:-1] if ring[0] == ring[-1] else ring
                    n = len(pts)
                    for i, p in enumerate(pts):
                        s = neighbours.setdefault(p, set())
                        s.add(pts[i - 1])
                        s.add(pts[(i + 1) % n])
    junction = {p for p, s in neighbours.items() if len(s) > 2}

    arcs = {}  # canonical arc -> simplified arc in that direction

    def simplified(arc):
        key = arc if arc[0] < arc[-1] or (arc[0] == arc[-1] and arc <= arc[::-1]) else arc[::-1]
        if key not in arcs:
            if key[0] == key[-1]:
                # A closed arc (a ring touching nothing): cut at its far point
                # so both halves keep their ends and the ring stays a ring.
                a = np.asarray(key, dtype=float)
                far = int(np.argmax(np.hypot(a[:, 0] - a[0, 0], a[:, 1] - a[0, 1])))
                first = [key[i] for i in douglas_peucker(key[:far + 1], tol)]
                second = [key[far + i] for i in douglas_peucker(key[far:], tol)]
                arcs[key] = tuple(first + second[1:])
            else:
                arcs[key] = tuple(key[i] for i in douglas_peucker(key, tol))
        out = arcs[key]
        return list(out) if key == arc else list(out[::-1])

    result = {}
    for uf, feats in states.items():
        out = []
        for code, name, polys in feats:
            parts = []
            for poly in polys:
                for r, ring in enumerate(poly):
                    pts = ring[:-1] if ring[0] == ring[-1] else list(ring)
                    cuts = [i for i, p in enumerate(pts) if p in junction]
                    if not cuts:
                        new = simplified(tuple(pts + [pts[0]]))
                    else:
                        rot = pts[cuts[0]:] + pts[:cuts[0]]
                        cuts = [c - cuts[0] for c in cuts] + [len(pts)]
                        rot.append(rot[0])
                        new = [rot[0]]
                        for a, b in zip(cuts[:-1], cuts[1:]):
                            new.extend(simplified(tuple(rot[a:b + 1]))[1:])
                    if len(new) < 4:
                        new = pts + [pts[0]]  # too small to simplify: kept whole
                    new = [(round(x, 5), round(y, 5)) for x, y in new]
                    # Shapefile order: outer rings clockwise, holes counter-clockwise.
                    area = ring_area(new)
                    if (r == 0 and area > 0) or (r > 0 and area < 0):
                        new.reverse()
                    parts.append(new)
            out.append((code, name, parts))
        result[uf] = out
    return result


def write(result, out):
    os.makedirs(out, exist_ok=True)
    for uf, feats in sorted(result.items()):
        base = os.path.join(out, 'mun_%s' % uf)
        w = shapefile.Writer(base, shapeType=shapefile.POLYGON, encoding='utf-8')
        w.field('CD_MUN', 'C', size=7)
        w.field('NM_MUN', 'C', size=60)
        for code, name, parts in sorted(feats):
            w.poly(parts)
            w.record(code, name)
        w.close()
        with open(base + '.cpg', 'w') as f:
            f.write('UTF-8\n')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('source')
    ap.add_argument('out', nargs='?', default=here)
    ap.add_argument('--tolerance', type=float, default=0.006)
    args = ap.parse_args()
    states = load(args.source)
    result = simplify_all(states, args.tolerance)
    write(result, args.out)
    before = sum(len(r) for f in states.values() for _, _, ps in f for p in ps for r in p)
    after = sum(len(r) for f in result.values() for _, _, ps in f for r in ps)
    print('%d estados, %d municípios, %d pontos -> %d' %
          (len(result), sum(len(f) for f in result.values()), before, after))


if __name__ == '__main__':
    main()
