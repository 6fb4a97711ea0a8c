/*
 * Small transient circuit solver used to make the training targets of the
 * neural models (see tools/models/circuits.py for the netlists).
 *
 * Nodal analysis, trapezoidal companion models for the capacitors and a
 * damped Newton iteration per sample with a dense LU solve.  Node 0 is
 * ground, node 1 the input voltage source, node 2 the supply; every other
 * node is unknown.  A gmin of 1e-12 S to ground keeps floating nodes
 * solvable, as in SPICE.
 *
 * Elements (etype):
 *   0 resistor   a b            p0 = R
 *   1 capacitor  a b            p0 = C
 *   2 diode      anode cathode  p0 = Is, p1 = N
 *   3 VCCS       out ref c+ c-  p0 = gm; gm*(V(c+)-V(c-)) flows into out
 *   4 triode     plate grid cathode
 *                p0..p4 = mu, ex, kg1, kp, kvb (Koren plate current)
 *                p5..p7 = Gg, Cg, xi (grid current,
 *                         Ig = Gg*(ln(1+exp(Cg*Vgk))/Cg)^xi)
 *
 * Build: gcc -O2 -shared -fPIC -o circuit.so circuit.c -lm
 */
#include <math.h>
#include <string.h>
#include <stdlib.h>

#define MAXN 40
#define VT 0.02585

typedef struct {
    int nnodes, nelem;
    const int *etype, *enodes;
    const double *ep;
    double *capv, *capi;   /* per element (only used by capacitors) */
    double gcap;           /* 2/T, or 0 for the DC solution */
    double vin, vcc;
} Ckt;

static double softplus(double u) { return u > 30.0 ? u : log1p(exp(u)); }
static double sigm(double u) { return 1.0 / (1.0 + exp(-u)); }

/* Exponential with linear continuation beyond a limit (keeps Newton finite). */
static void limexp(double x, double *f, double *df)
{
    const double xl = 80.0;
    if (x < xl) { *f = exp(x); *df = *f; }
    else { double e = exp(xl); *f = e * (1.0 + x - xl); *df = e; }
}

static void triode(const double *p, double vp, double vg, double vk,
                   double *ip, double *dip /*dVp,dVg,dVk*/, double *ig, double *dig)
{
    double mu = p[0], ex = p[1], kg1 = p[2], kp = p[3], kvb = p[4];
    double vpk = vp - vk, vgk = vg - vk;
    double s = sqrt(kvb + vpk * vpk);
    double u = kp * (1.0 / mu + vgk / s);
    double L = softplus(u), sg = sigm(u);
    double e1 = vpk / kp * L;
    if (e1 > 1e-12) {
        double de_dvgk = vpk * sg / s;
        double de_dvpk = L / kp - sg * vgk * vpk * vpk / (s * s * s);
        double pw = pow(e1, ex - 1.0);
        *ip = 2.0 / kg1 * pw * e1;
        double d = 2.0 * ex / kg1 * pw;
        dip[0] = d * de_dvpk;
        dip[1] = d * de_dvgk;
        dip[2] = -(dip[0] + dip[1]);
    } else {
        *ip = 0.0; dip[0] = dip[1] = dip[2] = 0.0;
    }
    double Gg = p[5], Cg = p[6], xi = p[7];
    if (Gg > 0.0) {
        double a = Cg * vgk;
        double l = softplus(a) / Cg;
        double pw = pow(l, xi - 1.0);
        *ig = Gg * pw * l;
        double d = Gg * xi * pw * sigm(a);
        dig[0] = 0.0; dig[1] = d; dig[2] = -d;
    } else {
        *ig = 0.0; dig[0] = dig[1] = dig[2] = 0.0;
    }
}

/* Residual F (sum of currents leaving each unknown node) and Jacobian J. */
static void assemble(const Ckt *c, const double *v, double *F, double *J, int nu)
{
    memset(F, 0, sizeof(double) * nu);
    memset(J, 0, sizeof(double) * nu * nu);
#define U(n) ((n) - 3)
#define ADDF(n, x) do { if ((n) >= 3) F[U(n)] += (x); } while (0)
#define ADDJ(n, m, x) do { if ((n) >= 3 && (m) >= 3) J[U(n) * nu + U(m)] += (x); } while (0)
    for (int k = 3; k < c->nnodes; ++k) {
        F[U(k)] += 1e-12 * v[k];
        J[U(k) * nu + U(k)] += 1e-12;
    }
    for (int e = 0; e < c->nelem; ++e) {
        const int *nd = c->enodes + 4 * e;
        const double *p = c->ep + 8 * e;
        int a = nd[0], b = nd[1];
        switch (c->etype[e]) {
        case 0: {
            double g = 1.0 / p[0], i = g * (v[a] - v[b]);
            ADDF(a, i); ADDF(b, -i);
            ADDJ(a, a, g); ADDJ(a, b, -g); ADDJ(b, a, -g); ADDJ(b, b, g);
            break;
        }
        case 1: {
            double g = c->gcap * p[0];
            double i = g * (v[a] - v[b]) - (g * c->capv[e] + c->capi[e]);
            if (c->gcap == 0.0) i = 0.0;
            ADDF(a, i); ADDF(b, -i);
            ADDJ(a, a, g); ADDJ(a, b, -g); ADDJ(b, a, -g); ADDJ(b, b, g);
            break;
        }
        case 2: {
            double nvt = p[1] * VT, f, df;
            limexp((v[a] - v[b]) / nvt, &f, &df);
            double i = p[0] * (f - 1.0), g = p[0] * df / nvt;
            ADDF(a, i); ADDF(b, -i);
            ADDJ(a, a, g); ADDJ(a, b, -g); ADDJ(b, a, -g); ADDJ(b, b, g);
            break;
        }
        case 3: {
            int cp = nd[2], cn = nd[3];
            double gm = p[0], i = gm * (v[cp] - v[cn]);
            ADDF(a, -i); ADDF(b, i);
            ADDJ(a, cp, -gm); ADDJ(a, cn, gm); ADDJ(b, cp, gm); ADDJ(b, cn, -gm);
            break;
        }
        case 4: {
            int P = nd[0], G = nd[1], K = nd[2];
            double ip, dip[3], ig, dig[3];
            triode(p, v[P], v[G], v[K], &ip, dip, &ig, dig);
            int idx[3] = {P, G, K};
            ADDF(P, ip); ADDF(K, -ip);
            ADDF(G, ig); ADDF(K, -ig);
            for (int m = 0; m < 3; ++m) {
                ADDJ(P, idx[m], dip[m]); ADDJ(K, idx[m], -dip[m]);
                ADDJ(G, idx[m], dig[m]); ADDJ(K, idx[m], -dig[m]);
            }
            break;
        }
        }
    }
#undef U
#undef ADDF
#undef ADDJ
}

/* Solve J x = -F in place (x returned in F).  Returns 0 when singular. */
static int lusolve(double *J, double *F, int n)
{
    for (int k = 0; k < n; ++k) {
        int piv = k;
        double best = fabs(J[k * n + k]);
        for (int r = k + 1; r < n; ++r)
            if (fabs(J[r * n + k]) > best) { best = fabs(J[r * n + k]); piv = r; }
        if (best == 0.0) return 0;
        if (piv != k) {
            for (int m = 0; m < n; ++m) { double t = J[k * n + m]; J[k * n + m] = J[piv * n + m]; J[piv * n + m] = t; }
            double t = F[k]; F[k] = F[piv]; F[piv] = t;
        }
        double inv = 1.0 / J[k * n + k];
        for (int r = k + 1; r < n; ++r) {
            double f = J[r * n + k] * inv;
            if (f == 0.0) continue;
            for (int m = k; m < n; ++m) J[r * n + m] -= f * J[k * n + m];
            F[r] -= f * F[k];
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        double s = F[k];
        for (int m = k + 1; m < n; ++m) s -= J[k * n + m] * F[m];
        F[k] = s / J[k * n + k];
    }
    for (int k = 0; k < n; ++k) F[k] = -F[k];
    return 1;
}

static int newton(Ckt *c, double *v, double maxstep, double tol, int maxit)
{
    int nu = c->nnodes - 3;
    double F[MAXN], J[MAXN * MAXN];
    v[0] = 0.0; v[1] = c->vin; v[2] = c->vcc;
    for (int it = 0; it < maxit; ++it) {
        assemble(c, v, F, J, nu);
        if (!lusolve(J, F, nu)) return -1;
        double m = 0.0;
        for (int k = 0; k < nu; ++k) if (fabs(F[k]) > m) m = fabs(F[k]);
        double sc = m > maxstep ? maxstep / m : 1.0;
        for (int k = 0; k < nu; ++k) v[k + 3] += sc * F[k];
        if (m < tol) return it + 1;
    }
    return -2;
}

static void update_caps(Ckt *c, const double *v)
{
    for (int e = 0; e < c->nelem; ++e) {
        if (c->etype[e] != 1) continue;
        const int *nd = c->enodes + 4 * e;
        double vn = v[nd[0]] - v[nd[1]];
        double g = c->gcap * c->ep[8 * e];
        c->capi[e] = g * (vn - c->capv[e]) - c->capi[e];
        c->capv[e] = vn;
    }
}

/*
 * Runs the circuit on n input samples at rate fs and writes V(out_node) to
 * out.  The initial state is the DC operating point (supply stepped up from
 * zero, input 0).  Returns the number of samples whose Newton iteration did
 * not converge (the last iterate is kept for them), or -1 on a singular DC.
 * v_dc (nnodes entries) receives the DC node voltages.
 */
int simulate(int nnodes, int nelem, const int *etype, const int *enodes, const double *ep,
             double vcc, double fs, int n, const double *input, int out_node, double *out,
             double maxstep, double *v_dc)
{
    if (nnodes > MAXN + 3) return -1;
    Ckt c;
    c.nnodes = nnodes; c.nelem = nelem; c.etype = etype; c.enodes = enodes; c.ep = ep;
    c.capv = calloc(nelem, sizeof(double));
    c.capi = calloc(nelem, sizeof(double));
    double v[MAXN + 3];
    memset(v, 0, sizeof v);
    c.gcap = 0.0; c.vin = 0.0;
    for (int s = 1; s <= 20; ++s) {
        c.vcc = vcc * s / 20.0;
        if (newton(&c, v, 10.0, 1e-9, 500) < 0) { free(c.capv); free(c.capi); return -1; }
    }
    for (int e = 0; e < nelem; ++e)
        if (etype[e] == 1) { c.capv[e] = v[enodes[4 * e]] - v[enodes[4 * e + 1]]; c.capi[e] = 0.0; }
    if (v_dc) memcpy(v_dc, v, sizeof(double) * nnodes);
    c.gcap = 2.0 * fs;
    int fails = 0;
    for (int i = 0; i < n; ++i) {
        c.vin = input[i];
        if (newton(&c, v, maxstep, 1e-9, 200) < 0) ++fails;
        update_caps(&c, v);
        out[i] = v[out_node];
    }
    free(c.capv); free(c.capi);
    return fails;
}
