"""Checks of the independent computation on small hand-made cases.

    cd bench/evaluation && /usr/bin/python3 -m unittest -v test_evaluation
"""
import os
import tempfile
import unittest

import numpy as np

import evaluate as EV
import measures as ME
import methods as M


def one_age(values, age=3, fill=5.0):
    """[m, 2, 81] filled with `fill`, the men of one age set to `values`."""
    P = np.full((len(values), 2, 81), fill)
    P[:, 0, age] = values
    return P


class ProrateTest(unittest.TestCase):
    def test_scaling_and_whole_persons(self):
        cases = [
            # men of age 3 per municipality, state value, expected values after pro-rating
            ([10.4, 20.4], 33, [11.44, 22.44]),  # scaled, nothing left to adjust
            # 10.2, 10.2, 3 scaled to 20/23: rounded 9 + 9 + 3 = 21, the first of the tie loses one
            ([10.2, 10.2, 3.0], 20, [10.2 * 20 / 23 - 1, 10.2 * 20 / 23, 3.0 * 20 / 23]),
            # 0.5, 0.5, 2.5 round to 0 + 0 + 2; scaled by 3/2 they round to 1 + 1 + 4: 3 too many,
            # all taken from the largest
            ([0.5, 0.5, 2.5], 3, [0.75, 0.75, 0.75]),
        ]
        for values, state, expected in cases:
            P = one_age(values)
            U = np.rint(P).sum(axis=0)
            U[0, 3] = state
            Q = M.prorate(P, U)
            np.testing.assert_allclose(Q[:, 0, 3], expected, err_msg=str(values))
            self.assertTrue(np.array_equal(np.rint(Q).sum(axis=0), U), values)

    def test_age_without_rounded_population_stops(self):
        P = one_age([0.2, 0.3])
        U = np.rint(P).sum(axis=0)
        U[0, 3] = 1
        with self.assertRaises(ZeroDivisionError):
            M.prorate(P, U)


class StepsTest(unittest.TestCase):
    def test_k_factor_of_ten_years(self):
        state = np.ones((2, 17))
        mun = np.ones((2, 2, 17))
        mun[1, 0, 0] = 1.10  # second municipality: men's raw ratio 1.10 at position 0
        K = M.k_factors(mun, state, n=2, e=0.1)
        np.testing.assert_allclose(K[0], 1.0)
        self.assertAlmostEqual(K[1, 0, 1], 1.10 ** 0.1, places=12)
        self.assertAlmostEqual(K[1, 0, 4], 1.0095766, places=7)
        self.assertAlmostEqual(K[1, 0, 0], 1.0047769, places=7)
        self.assertEqual(len(set(K[1, 0, 55:81])), 1)

    def test_interpolation_of_equal_groups(self):
        G = np.full((1, 17), 5000.0)
        G[0, 16] = 1234.0
        for method in ("karup-king", "sprague"):
            S = M.interpolate(G, method)
            np.testing.assert_allclose(S[0, :80], 1000.0, err_msg=method)
            self.assertEqual(S[0, 80], 1234.0)

    def test_imported_counts_are_at_least_one(self):
        np.testing.assert_array_equal(M.as_imported(np.array([0.0, 0.4, 0.5, 1.5, 7.0])),
                                      [1.0, 1.0, 1.0, 1.5, 7.0])


class OtherMethodsTest(unittest.TestCase):
    def test_aibi(self):
        # growth 100 in the state: shares 0.5, 0.6 and -0.1
        t1 = np.array([100.0, 200.0, 300.0])
        t2 = np.array([150.0, 260.0, 290.0])
        np.testing.assert_allclose(M.aibi(t1, t2, 800.0), [200.0, 320.0, 280.0])
        # a total that would fall below 0 becomes 0, the others scaled to the state
        t1 = np.array([100.0, 50.0])
        t2 = np.array([200.0, 40.0])
        P = M.aibi(t1, t2, 1000.0)  # raw: 1080 and -36
        np.testing.assert_allclose(P, [1000.0, 0.0])

    def test_hamilton_perry_falls_back_on_the_state_and_is_controlled(self):
        c1 = np.full((2, 2, 81), 10.0)
        c2 = np.full((2, 2, 81), 12.0)
        c1[1, 0, 20] = 0.0  # municipality 2 has no men of 20 in census 1
        S = np.full((2, 81), 30.0)
        P = M.hamilton_perry(c1, c2, S, n=10, H=12)
        np.testing.assert_allclose(P.sum(axis=0), S)
        # men of 30 in municipality 2 grew like the state's cohort, not by 12/0
        self.assertTrue(np.isfinite(P).all())
        self.assertGreater(P[1, 0, 30], 0.0)

    def test_hamilton_perry_to_the_later_year(self):
        # A grows by 1.2 a cohort over ten years, B stays: after twelve years A is
        # 120 * 1.2^1.2 against B's 100, before both are scaled to the state's 1000
        c1 = np.full((2, 2, 81), 100.0)
        c2 = np.full((2, 2, 81), 100.0)
        c2[0] = 120.0
        S = np.full((2, 81), 1000.0)
        P = M.hamilton_perry(c1, c2, S, n=10, H=12)
        a = 120.0 * 1.2 ** 1.2
        self.assertAlmostEqual(P[0, 0, 40], 1000.0 * a / (a + 100.0))
        self.assertAlmostEqual(P[1, 1, 40], 1000.0 * 100.0 / (a + 100.0))


class MeasuresTest(unittest.TestCase):
    def test_measures_classes_and_left_out(self):
        observed = {"a": 4999.0, "b": 5000.0, "c": 100.0, "d": 0.0, "e": 50.0}
        projected = {"a": 5499.0, "b": 4500.0, "c": 130.0, "d": 10.0}
        r = ME.evaluate(["a", "b", "c", "d"], projected, observed)
        e = [100 * 500 / 4999, -10.0, 30.0]
        self.assertEqual(r["deixados"], 2)  # d observed 0, e missing from the projection
        self.assertAlmostEqual(r["estado"]["mape"], np.mean(np.abs(e)))
        self.assertAlmostEqual(r["estado"]["malpe"], np.mean(e))
        self.assertAlmostEqual(r["estado"]["mdape"], 100 * 500 / 4999)
        self.assertAlmostEqual(r["estado"]["wape"], 100 * 1030 / 10099)
        self.assertEqual(r["classes"]["< 5.000"]["municipios"], 2)
        self.assertEqual(r["classes"]["5.000–20.000"]["municipios"], 1)
        self.assertEqual(r["maiores"][0][0], "c")


class CompareTest(unittest.TestCase):
    def test_program_output_is_found_by_its_headings(self):
        text = ("Avaliação de 2022\n\n"
                "metodo;municipios;mape;malpe;mdape;wape;recomendado\n"
                "sistema;22;13,57;1,70;9,60;9,30;N\n"
                "aibi;22;8,45;-3,27;6,54;6,31;S\n\n"
                "Método aibi\n"
                "mun;projetado;observado;diferenca;erro;classe\n"
                "0013;1.234;1200;34;2,83;< 5.000\n"
                "0020;4321;4300;21;0,49;< 5.000\n")
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(text)
        try:
            summary, totals = EV.parse_program_output(f.name)
        finally:
            os.unlink(f.name)
        self.assertAlmostEqual(summary["sistema"]["mape"], 13.57)
        self.assertAlmostEqual(summary["aibi"]["malpe"], -3.27)
        self.assertEqual(summary["aibi"]["recomendado"], "S")
        self.assertEqual(totals["aibi"], {"0013": 1234.0, "0020": 4321.0})


if __name__ == "__main__":
    unittest.main()
