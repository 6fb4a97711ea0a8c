#!/usr/bin/python3
"""The rational tanh of the user models' kernels (src/dsp/neural/user/
UserModelKernelImpl.h): x P(x^2) / Q(x^2), degrees 4 over 4, Q(0) = 1, fitted
by linear least squares (of P - tanh Q) on |x| <= 7.99 and held
there beyond. Prints the float32 coefficients and the largest error of a
float32 evaluation over |x| <= 12.

  /usr/bin/python3 tools/user_models/fit_tanh.py
"""
import numpy as np

LIMIT = 7.99
DEGREE = 4


def fit():
    x = np.sort(np.concatenate([np.cos(np.linspace(0, np.pi / 2, 4000)) * LIMIT, np.linspace(0, LIMIT, 4000)]))
    t = np.tanh(x)
    s = x * x
    columns = [x * s ** k for k in range(DEGREE + 1)] + [-t * s ** k for k in range(1, DEGREE + 1)]
    a = np.stack(columns, 1)
    coefficients, *_ = np.linalg.lstsq(a, t, rcond=None)
    return (coefficients[:DEGREE + 1].astype(np.float32),
            np.concatenate([[1.0], coefficients[DEGREE + 1:]]).astype(np.float32))


def horner(coefficients, s):
    total = np.full_like(s, coefficients[-1])
    for value in coefficients[-2::-1]:
        total = (total * s + value).astype(np.float32)
    return total


def main():
    numerator, denominator = fit()
    print("numerator  ", [repr(float(v)) for v in numerator])
    print("denominator", [repr(float(v)) for v in denominator])
    x = np.linspace(-12, 12, 400001).astype(np.float32)
    z = np.clip(x, -np.float32(LIMIT), np.float32(LIMIT)).astype(np.float32)
    s = (z * z).astype(np.float32)
    y = (z * horner(numerator, s) / horner(denominator, s)).astype(np.float32)
    print("largest error %.3g" % np.max(np.abs(y.astype(np.float64) - np.tanh(x.astype(np.float64)))))


if __name__ == "__main__":
    main()
