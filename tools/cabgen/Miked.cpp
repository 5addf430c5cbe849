// Miked responses: a sum of acoustic paths from the speaker to the microphone capsule.
//
//   H(s) = Hm(s) * sum_paths g * Hs(s) * X(s) * PROX(w, cos(phi), l) / l * e^{-s t}
//
// Hs is the speaker (resonance, presence, box, break-up modes, roll-off), Hm the microphone,
// X the path's own colouring (beaming, losses, rocking modes), and
//   PROX = w + (1 - w) cos(phi) (1 + c / (s (l + 1.2 a)))
// the microphone's polar pattern with its proximity effect. l is the path length, phi the
// angle of arrival to the capsule axis, t = (6 + (l - lref) fs / c) / fs with lref the
// closest cap distance, so the closest microphone hears the cap 6 samples in.
//
// The sum is evaluated on the 8193 bins of a 16384-point grid and brought to the time domain
// with one inverse FFT; the "direct" part (cap, outer cone, rocking) and the rest are rendered
// together as the real and imaginary parts of a single transform. The largest sample pk of
// the direct part sets the level of a decaying coloured-noise room tail and of a faint
// capture-noise floor; the result is scaled so that its largest value is 0.28.
#include "cabgen/Miked.h"

#include "cabgen/Analog.h"
#include "cabgen/Noise.h"

#include <algorithm>
#include <cmath>

namespace cabgen {

struct MikedRenderer::Path {
    bool direct = false;
    double gain = 0.0;
    double length = 0.0;     // l, whole path
    double proxLength = 0.0; // l in PROX: the last leg to the capsule
    double cosPhi = 1.0;
    double beamHz = 0.0; // 0: no beaming low-pass
    double lowPassHz[2] = {0.0, 0.0};
    double shelfHz = 0.0, shelfDb = 0.0;
    double bandHz = 0.0; // rocking mode band-pass (Q 5)
};

namespace {

struct Vec3 {
    double x, y, z;
};
double distance(Vec3 a, Vec3 b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
// Share of the path that runs across the speaker axis: sin of the radiation angle.
double transverse(Vec3 from, Vec3 to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    return std::sqrt(dx * dx + dy * dy) / distance(from, to);
}

constexpr double kRoomHeight = 2.7;
constexpr double kStandRaise = 0.62;
constexpr double kTailScale = 0.0185;
constexpr double kTailDecaySeconds = 0.25; // time to fall by 60 dB
constexpr double kTailAttack = 88.2;       // samples of the tail's sin^2 onset
constexpr double kNoiseFloor = 1e-5;
constexpr double kTargetPeak = 0.28;
constexpr int kFadeLength = 128;

} // namespace

MikedRenderer::MikedRenderer() : fft_(kGrid), tailFft_(kTailGrid) {
    for (int c = 0; c < kCabinetCount; ++c)
        for (int t = 0; t < 2; ++t) {
            const auto hs = speakerResponse(c, t, kGrid);
            const auto hsTail = speakerResponse(c, t, kTailGrid);
            for (int m = 0; m < kMicrophoneCount; ++m) {
                const auto hm = micResponse(m, kGrid);
                auto& both = speakerMic_[c][t][m];
                both.resize(hs.size());
                for (size_t k = 0; k < hs.size(); ++k)
                    both[k] = hs[k] * hm[k];
                // Room colour: |Hs * LP2(1800, 0.5) * HP2(150, 0.7) * Hm|
                const auto hmTail = micResponse(m, kTailGrid);
                auto& colour = tailColour_[c][t][m];
                colour.resize(hsTail.size());
                for (size_t k = 0; k < hsTail.size(); ++k) {
                    const double w = radians(k * kRate / kTailGrid);
                    colour[k] = std::abs(hsTail[k] * hmTail[k] * lp2(w, 1800, 0.5) * hp2(w, 150, 0.7));
                }
            }
        }
}

std::vector<std::complex<double>> MikedRenderer::speakerResponse(int cabinet, int take, int grid) const {
    const Speaker& sp = speaker(cabinet);
    const double resonance = sp.resonance.hz * (take ? 1.03 : 1.0);
    std::vector<std::complex<double>> h(grid / 2 + 1);
    for (int k = 0; k <= grid / 2; ++k) {
        const double w = radians(k * kRate / grid);
        cd v = hp2(w, resonance, sp.resonance.q) * peak(w, sp.presence.hz, sp.presence.db, sp.presence.q);
        if (sp.hasBox)
            v *= peak(w, sp.box.hz, sp.box.db, sp.box.q);
        for (int i = 0; i < 4; ++i) {
            const FilterPeak& m = sp.modes[i];
            const double hz = m.hz * (take ? 0.985 : 1.0);
            const double db = m.db + (take && i == 1 ? 0.6 : 0.0);
            v *= peak(w, hz, db, m.q);
        }
        v *= lp2(w, sp.lowPass1.hz, sp.lowPass1.q) * lp2(w, sp.lowPass2.hz, sp.lowPass2.q);
        h[k] = k == 0 ? cd(0.0) : v;
    }
    return h;
}

std::vector<std::complex<double>> MikedRenderer::micResponse(int mic, int grid) const {
    const Microphone& m = microphone(mic);
    std::vector<std::complex<double>> h(grid / 2 + 1);
    for (int k = 0; k <= grid / 2; ++k) {
        const double w = radians(k * kRate / grid);
        cd v = hp2(w, m.highPass.hz, m.highPass.q) * lp2(w, m.lowPass.hz, m.lowPass.q);
        for (const auto& p : m.peaks)
            v *= peak(w, p.hz, p.db, p.q);
        if (m.ribbon)
            v *= lp1(w, 7500);
        h[k] = k == 0 ? cd(0.0) : v;
    }
    return h;
}

std::vector<MikedRenderer::Path> MikedRenderer::paths(const Voicing& v, double& capLength,
                                                      double& roomOnset) const {
    const Speaker& sp = speaker(v.cabinet);
    const Microphone& mc = microphone(v.microphone);
    const double a = sp.coneRadius, zc = sp.capDepth;
    const double r = kDistances[v.distance] + mc.setBack + (v.take ? 0.004 : 0.0);
    const double offAngle = (v.take ? 33.0 : 30.0) * kPi / 180.0;
    const double side = v.position == kOffLeft ? -1.0 : v.position == kOffRight ? 1.0 : 0.0;
    const double xm = side * std::tan(offAngle) * (r + zc);
    const Vec3 mic{xm, 0.0, r};
    const Vec3 cap{0.0, 0.0, -zc};
    const double hs = sp.floorHeight + (v.environment == kStand ? kStandRaise : 0.0);
    const double wallShift = v.take ? 0.05 : 0.0; // the second take's room surfaces sit 5 cm farther
    const double rearGain = sp.rearGain * (v.take ? 0.95 : 1.0);

    std::vector<Path> out;
    auto fromPoint = [&](Vec3 src, double gain) {
        Path p;
        p.gain = gain;
        p.length = distance(src, mic);
        p.proxLength = p.length;
        p.cosPhi = (mic.z - src.z) / p.length;
        return p;
    };

    // Dust cap, the main radiator.
    Path capPath = fromPoint(cap, 1.0);
    capPath.direct = true;
    capPath.beamHz = beamCorner(0.5 * a, std::fabs(xm) / capPath.length);
    if (v.position != kAxis) {
        capPath.shelfHz = mc.offAxisShelfHz;
        capPath.shelfDb = mc.offAxisShelfDb;
    }
    capLength = capPath.length;
    out.push_back(capPath);

    // Outer cone: four points at 70 % of the radius, slightly recessed.
    const Vec3 outer[4] = {{0.7 * a, 0, -0.45 * zc},
                           {-0.7 * a, 0, -0.45 * zc},
                           {0, 0.7 * a, -0.45 * zc},
                           {0, -0.7 * a, -0.45 * zc}};
    for (const Vec3& src : outer) {
        Path p = fromPoint(src, 0.125);
        p.direct = true;
        p.lowPassHz[0] = sp.outerConeHz;
        out.push_back(p);
    }

    // Rocking modes radiate antisymmetrically: heard off axis only, opposite on the two sides.
    if (v.position != kAxis) {
        const double sign = v.position == kOffLeft ? 1.0 : -1.0;
        for (const RockingMode& m : sp.rocking) {
            Path p = fromPoint(cap, sign * m.gain * std::sin(offAngle));
            p.direct = true;
            p.bandHz = m.hz;
            out.push_back(p);
        }
    }

    // Baffle edges: inverted diffraction sources; the sound travels cap -> edge -> capsule.
    const Vec3 edges[4] = {{-sp.baffleWidth / 2 - sp.offsetX, 0, 0},
                           {sp.baffleWidth / 2 - sp.offsetX, 0, 0},
                           {xm, -sp.baffleHeight / 2 - sp.offsetY, 0},
                           {xm, sp.baffleHeight / 2 - sp.offsetY, 0}};
    for (const Vec3& e : edges) {
        Path p;
        p.gain = -0.125;
        p.proxLength = distance(e, mic);
        p.length = distance(cap, e) + p.proxLength;
        p.cosPhi = (mic.z - e.z) / p.proxLength;
        p.beamHz = beamCorner(0.6 * a, 1.0);
        out.push_back(p);
    }

    // Open back: the inverted rear wave around the cabinet and its reflection off the wall behind.
    if (sp.open) {
        Path around;
        around.gain = -rearGain;
        around.length = capLength + sp.rearPath;
        around.proxLength = around.length;
        around.cosPhi = 1.0;
        around.lowPassHz[0] = sp.rearHz;
        out.push_back(around);
        Path behind = fromPoint({0, 0, -sp.depth - 0.8}, -0.7 * rearGain);
        behind.lowPassHz[0] = sp.rearHz;
        behind.lowPassHz[1] = 1500;
        out.push_back(behind);
    }

    // Floor: a hard floor under a cabinet on the ground, or a rug under a raised one. The floor
    // mirrors the whole radiator, dust cap and outer cone, so that the reflection carries all
    // that the direct sound does; at a distance it cuts a clear comb notch at c / (2 * path
    // difference).
    {
        const double reflection = v.environment == kFloor ? 0.95 : 0.5;
        const double absorbHz = v.environment == kFloor ? 12000 : 2000;
        auto mirror = [&](Vec3 src, double gain, double coneHz) {
            const Vec3 img{src.x, -2 * hs - src.y, src.z};
            Path p = fromPoint(img, reflection * gain);
            p.beamHz = beamCorner(0.6 * a, transverse(img, mic));
            p.lowPassHz[0] = absorbHz;
            p.lowPassHz[1] = coneHz;
            out.push_back(p);
        };
        mirror(cap, 1.0, 0.0);
        for (const Vec3& src : outer)
            mirror(src, 0.125, sp.outerConeHz);
    }

    // Ceiling, side walls and front wall: image sources of the room surfaces.
    struct Surface {
        Vec3 image;
        double gain, lowPassHz;
        bool frontWall;
    };
    const Surface room[4] = {
        {{0, 2 * (kRoomHeight + wallShift - hs), -zc}, 0.6, 3000, false},
        {{-2.6 - 2 * wallShift, 0, -zc}, 0.5, 2500, false},
        {{3.8 + 2 * wallShift, 0, -zc}, 0.5, 2500, false},
        {{0, 0, 6 + 2 * wallShift + zc}, 0.5, 2000, true},
    };
    const double lref = kDistances[0] + mc.setBack + zc;
    roomOnset = 1e9;
    for (const Surface& s : room) {
        Path p = fromPoint(s.image, s.gain);
        const double sinTheta = s.frontWall ? std::fabs(xm) / p.length : transverse(s.image, mic);
        p.beamHz = beamCorner(0.6 * a, sinTheta);
        p.lowPassHz[0] = s.lowPassHz;
        out.push_back(p);
        roomOnset = std::min(roomOnset, 6.0 + (p.length - lref) * kRate / kSpeedOfSound);
    }
    return out;
}

std::vector<double> MikedRenderer::roomTail(const Voicing& v, double level, double onset,
                                            Noise& noise) const {
    std::vector<std::complex<double>> x(kTailGrid);
    for (auto& s : x)
        s = noise.gaussian();
    tailFft_.forward(x);
    const auto& colour = tailColour_[v.cabinet][v.take][v.microphone];
    for (int k = 0; k <= kTailGrid / 2; ++k) {
        x[k] *= colour[k];
        if (k > 0 && k < kTailGrid / 2)
            x[kTailGrid - k] *= colour[k];
    }
    tailFft_.inverse(x);
    std::vector<double> tail(kTableLength);
    double energy = 0.0;
    for (int n = 0; n < kTableLength; ++n) {
        tail[n] = x[n].real();
        energy += tail[n] * tail[n];
    }
    const double norm = 1.0 / std::sqrt(energy / kTableLength);
    const double decay = std::log(1000.0) / (kTailDecaySeconds * kRate);
    for (int n = 0; n < kTableLength; ++n) {
        const double d = n - onset;
        if (d < 0.0) {
            tail[n] = 0.0;
            continue;
        }
        const double attack = std::sin(0.5 * kPi * std::min(1.0, d / kTailAttack));
        tail[n] *= norm * level * std::exp(-decay * d) * attack * attack;
    }
    return tail;
}

Table MikedRenderer::render(const Voicing& v) const {
    const Speaker& sp = speaker(v.cabinet);
    const Microphone& mc = microphone(v.microphone);
    double capLength = 0.0, roomOnset = 0.0;
    const std::vector<Path> all = paths(v, capLength, roomOnset);
    const double lref = kDistances[0] + mc.setBack + sp.capDepth;
    const double proxBase = 1.2 * sp.coneRadius;
    const int bins = kGrid / 2 + 1;
    const double dw = radians(kRate / kGrid);

    std::vector<std::complex<double>> direct(bins), rest(bins);
    for (const Path& p : all) {
        auto& acc = p.direct ? direct : rest;
        const double delay = (6.0 + (p.length - lref) * kRate / kSpeedOfSound) / kRate;
        const double scale = p.gain / p.length;
        const double inPhase = mc.openness + (1.0 - mc.openness) * p.cosPhi;
        const double nearField = (1.0 - mc.openness) * p.cosPhi * kSpeedOfSound / (p.proxLength + proxBase);
        const cd step = std::polar(1.0, -dw * delay);
        cd rot(1.0, 0.0);
        for (int k = 1; k < bins; ++k) {
            rot = mul(rot, step);
            const double w = k * dw;
            cd x = scale * rot;
            if (p.beamHz > 0.0)
                x = mul(x, lp2(w, p.beamHz, 0.5));
            for (double hz : p.lowPassHz)
                if (hz > 0.0)
                    x = mul(x, lp1(w, hz));
            if (p.shelfHz > 0.0)
                x = mul(x, shelf(w, p.shelfHz, p.shelfDb));
            if (p.bandHz > 0.0)
                x = mul(x, bp2(w, p.bandHz, 5.0));
            acc[k] += mul(x, cd(inPhase, -nearField / w));
        }
    }

    // One transform for both parts: spectrum D + jR with Hermitian D and R gives d + j r.
    const auto& hsm = speakerMic_[v.cabinet][v.take][v.microphone];
    std::vector<std::complex<double>> z(kGrid);
    for (int k = 1; k < bins; ++k) {
        cd d = direct[k] * hsm[k], q = rest[k] * hsm[k];
        if (k == kGrid / 2) {
            d = d.real();
            q = q.real();
        }
        z[k] = d + cd(0.0, 1.0) * q;
        if (k < kGrid / 2)
            z[kGrid - k] = std::conj(d) + cd(0.0, 1.0) * std::conj(q);
    }
    fft_.inverse(z);

    Table h(kTableLength);
    double pk = 0.0;
    for (int n = 0; n < kTableLength; ++n) {
        pk = std::max(pk, z[n].real());
        h[n] = z[n].real() + z[n].imag();
    }

    Noise noise(0x5EED0000ull + static_cast<uint64_t>(bankIndex(v)));
    const auto tail = roomTail(v, kTailScale * capLength * pk, std::ceil(roomOnset), noise);
    for (int n = 0; n < kTableLength; ++n)
        h[n] += tail[n];
    for (int j = 0; j < kFadeLength; ++j) {
        const double c = std::cos(kPi * (j + 1) / (2.0 * kFadeLength + 2.0));
        h[kTableLength - kFadeLength + j] *= c * c;
    }
    for (int n = 0; n < kTableLength; ++n)
        h[n] += kNoiseFloor * pk * noise.gaussian();

    const double largest = *std::max_element(h.begin(), h.end());
    for (double& s : h)
        s *= kTargetPeak / largest;
    return h;
}

} // namespace cabgen
