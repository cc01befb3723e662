// Forward and inverse transforms of the machine kinematics models.
#include "kinematics.h"

#include <cmath>
#include <cstring>

namespace {

// Rotation of v about the machine axis `axis` (0 X, 1 Y, 2 Z), right-handed, by t radians.
void rotate(int axis, double t, const double v[3], double out[3]) {
  const double c = std::cos(t), s = std::sin(t);
  const double x = v[0], y = v[1], z = v[2];
  switch (axis) {
    case 0:
      out[0] = x;
      out[1] = y * c - z * s;
      out[2] = y * s + z * c;
      break;
    case 1:
      out[0] = x * c + z * s;
      out[1] = y;
      out[2] = -x * s + z * c;
      break;
    default:
      out[0] = x * c - y * s;
      out[1] = x * s + y * c;
      out[2] = z;
      break;
  }
}

double angle_of(const KinematicsParameters* k, const double joints[6], int rot) {
  const double a = joints[3 + rot] * kKinMilliDegToRad;
  return k->rotary[rot].convention ? a : -a;
}

enum Form { kTrivial, kTable1, kHead1, kTable2, kHead2, kHeadTable, kIndependent };

// One rotation of a model: the machine axis it turns about and the joint (0 A, 1 B, 2 C) giving its angle.
struct Rot {
  int axis;
  int joint;
};
struct ModelShape {
  int32_t id;
  Form form;
  Rot r1;
  Rot r2;
};

// r1/r2 per form: table1/head1: r1; table2: r1 inner, r2 outer; head2: r1 outer, r2 inner;
// head-table: r1 head, r2 table.
constexpr ModelShape kShapes[] = {
    {0, kTrivial, {0, 0}, {0, 0}},    {1, kIndependent, {0, 0}, {0, 0}}, {10, kTable1, {0, 0}, {0, 0}},
    {11, kTable1, {1, 1}, {0, 0}},    {20, kHead1, {0, 0}, {0, 0}},      {21, kHead1, {1, 1}, {0, 0}},
    {30, kTable2, {0, 0}, {1, 1}},    {31, kTable2, {1, 1}, {0, 0}},     {32, kTable2, {0, 0}, {2, 2}},
    {33, kTable2, {1, 1}, {2, 2}},    {40, kHead2, {0, 0}, {1, 1}},      {41, kHead2, {1, 1}, {0, 0}},
    {42, kHead2, {2, 2}, {0, 0}},     {43, kHead2, {2, 2}, {1, 1}},      {50, kHeadTable, {0, 0}, {1, 1}},
    {51, kHeadTable, {0, 0}, {2, 2}}, {52, kHeadTable, {1, 1}, {0, 0}},  {53, kHeadTable, {1, 1}, {2, 2}},
    {100, kHead2, {2, 2}, {0, 1}},
};

const ModelShape* shape_of(int32_t model) {
  for (const auto& s : kShapes)
    if (s.id == model) return &s;
  return nullptr;
}

inline void add(const double a[3], const double b[3], double o[3]) {
  for (int i = 0; i < 3; ++i) o[i] = a[i] + b[i];
}
inline void sub(const double a[3], const double b[3], double o[3]) {
  for (int i = 0; i < 3; ++i) o[i] = a[i] - b[i];
}

void rot_by(const KinematicsParameters* k, const double joints[6], Rot r, double sign, const double v[3],
            double out[3]) {
  rotate(r.axis, sign * angle_of(k, joints, r.joint), v, out);
}

// The head term of a double head: Ro(-to) (H + Ri(-ti) (J + T)).
void head2_term(const KinematicsParameters* k, const ModelShape* s, const double tool[3], const double joints[6],
                double out[3]) {
  double a[3], b[3];
  add(k->J, tool, a);
  rot_by(k, joints, s->r2, -1.0, a, b);
  add(k->H, b, a);
  rot_by(k, joints, s->r1, -1.0, a, out);
}

// A pose of six: X, Y and Z from xyz, the rotary axes A, B and C as in rotary.
inline void join_pose(const double xyz[3], const double rotary[6], double out[6]) {
  for (int i = 0; i < 3; ++i) out[i] = xyz[i];
  for (int i = 3; i < 6; ++i) out[i] = rotary[i];
}

int forward_impl(const KinematicsParameters* k, const double tool[3], const double q6[6], double p6[6]) {
  const ModelShape* s = shape_of(k->model);
  double q[3] = {q6[0], q6[1], q6[2]};
  double p[3], a[3], b[3];
  if (!s) return -1;
  switch (s->form) {
    case kTrivial: sub(q, tool, p); break;
    case kIndependent: {
      sub(q, tool, p);
      for (int i = 0; i < 3; ++i) {
        const int par = k->rotary[i].parallel_to;
        if (k->axis_kind[i] != 3 || par < 0 || par > 2) continue;
        sub(p, k->rotary[i].origin, a);
        rotate(par, angle_of(k, q6, i), a, b);
        add(k->rotary[i].origin, b, p);
      }
      break;
    }
    case kTable1:  // H + R(t) (q - T - H)
      sub(q, tool, a);
      sub(a, k->H, a);
      rot_by(k, q6, s->r1, 1.0, a, b);
      add(k->H, b, p);
      break;
    case kHead1:  // q + H - R(-t) (T + H)
      add(tool, k->H, a);
      rot_by(k, q6, s->r1, -1.0, a, b);
      add(q, k->H, a);
      sub(a, b, p);
      break;
    case kTable2:  // J + R2(t2) (H + R1(t1) (q - T - H - J))
      sub(q, tool, a);
      sub(a, k->H, a);
      sub(a, k->J, a);
      rot_by(k, q6, s->r1, 1.0, a, b);
      add(k->H, b, a);
      rot_by(k, q6, s->r2, 1.0, a, b);
      add(k->J, b, p);
      break;
    case kHead2:  // q + H + J - term
      head2_term(k, s, tool, q6, b);
      add(q, k->H, a);
      add(a, k->J, a);
      sub(a, b, p);
      break;
    case kHeadTable:  // J + Rt(tt) (q + H - Rh(-th) (T + H) - J)
      add(tool, k->H, a);
      rot_by(k, q6, s->r1, -1.0, a, b);
      add(q, k->H, a);
      sub(a, b, a);
      sub(a, k->J, a);
      rot_by(k, q6, s->r2, 1.0, a, b);
      add(k->J, b, p);
      break;
  }
  join_pose(p, q6, p6);
  return 0;
}

int inverse_impl(const KinematicsParameters* k, const double tool[3], const double p6[6], double q6[6]) {
  const ModelShape* s = shape_of(k->model);
  double p[3] = {p6[0], p6[1], p6[2]};
  double q[3], a[3], b[3];
  if (!s || s->form == kIndependent) return -1;
  switch (s->form) {
    case kTrivial: add(p, tool, q); break;
    case kTable1:  // T + H + R(-t) (p - H)
      sub(p, k->H, a);
      rot_by(k, p6, s->r1, -1.0, a, b);
      add(tool, k->H, a);
      add(a, b, q);
      break;
    case kHead1:  // p - H + R(-t) (T + H)
      add(tool, k->H, a);
      rot_by(k, p6, s->r1, -1.0, a, b);
      sub(p, k->H, a);
      add(a, b, q);
      break;
    case kTable2:  // T + H + J + R1(-t1) (R2(-t2) (p - J) - H)
      sub(p, k->J, a);
      rot_by(k, p6, s->r2, -1.0, a, b);
      sub(b, k->H, a);
      rot_by(k, p6, s->r1, -1.0, a, b);
      add(tool, k->H, a);
      add(a, k->J, a);
      add(a, b, q);
      break;
    case kHead2:  // p - H - J + term
      head2_term(k, s, tool, p6, b);
      sub(p, k->H, a);
      sub(a, k->J, a);
      add(a, b, q);
      break;
    case kHeadTable: {  // m - H + Rh(-th) (T + H), m = J + Rt(-tt) (p - J)
      double m[3];
      sub(p, k->J, a);
      rot_by(k, p6, s->r2, -1.0, a, b);
      add(k->J, b, m);
      add(tool, k->H, a);
      rot_by(k, p6, s->r1, -1.0, a, b);
      sub(m, k->H, a);
      add(a, b, q);
      break;
    }
    default: return -1;
  }
  join_pose(q, p6, q6);
  return 0;
}

void zero_vector(const KinematicsParameters*, double out[3]) { out[0] = out[1] = out[2] = 0.0; }

}  // namespace

bool kin_model_known(int32_t model) { return shape_of(model) != nullptr; }

int select_kinematics(int32_t model, const KinematicsParameters* src, KinematicsParameters* rec) {
  KinematicsParameters copy{};
  if (src) copy = *src;  // src may alias rec
  std::memset(rec, 0, sizeof(*rec));
  if (!kin_model_known(model)) return -1;
  if (model >= 10 && !src) return -1;
  if (src) {
    std::memcpy(rec->rotary, copy.rotary, sizeof(rec->rotary));
    std::memcpy(rec->axis_kind, copy.axis_kind, sizeof(rec->axis_kind));
    std::memcpy(rec->H, copy.H, sizeof(rec->H));
    std::memcpy(rec->J, copy.J, sizeof(rec->J));
  } else {
    for (int i = 0; i < 3; ++i) {
      rec->axis_kind[i] = -1;
      rec->rotary[i].parallel_to = -1;
    }
  }
  rec->model = model;
  if (model != 1) {
    for (int i = 0; i < 3; ++i)
      rec->rotary[i].parallel_to = (rec->axis_kind[i] == 2 || rec->axis_kind[i] == 3) ? i : -1;
  }
  if (model == 0 || model == 1) {
    for (int i = 0; i < 3; ++i) rec->H[i] = rec->J[i] = 0.0;
  }
  if (model == 100) {
    rec->rotary[0].parallel_to = -1;
    rec->rotary[1].parallel_to = 0;
  }
  rec->forward = forward_impl;
  rec->inverse = inverse_impl;
  rec->aux_vector_a = zero_vector;
  rec->aux_vector_b = zero_vector;
  return 0;
}

int kin_forward(const KinematicsParameters* k, const double tool[3], const double joints[6], double tip[6]) {
  static const double kNoTool[3] = {0, 0, 0};
  if (k->model == KM_TRIVIAL) {  // every sample of a three-axis machine: no model look-up, no rotation
    const double* T = tool ? tool : kNoTool;
    const double p[3] = {joints[0] - T[0], joints[1] - T[1], joints[2] - T[2]};
    join_pose(p, joints, tip);
    return 0;
  }
  return forward_impl(k, tool ? tool : kNoTool, joints, tip);
}

int kin_inverse(const KinematicsParameters* k, const double tool[3], const double tip[6], double joints[6]) {
  static const double kNoTool[3] = {0, 0, 0};
  return inverse_impl(k, tool ? tool : kNoTool, tip, joints);
}

int kin_rotary_radii(const KinematicsParameters* k, const double tool[3], const double pos[6], double radii[3]) {
  static const double kNoTool[3] = {0, 0, 0};
  const double* T = tool ? tool : kNoTool;
  radii[0] = radii[1] = radii[2] = 0.0;
  switch (k->model) {
    case 0: return 0;
    case 1:
      for (int i = 0; i < 3; ++i) {
        if (k->axis_kind[i] != 3) continue;
        double d[3];
        for (int c = 0; c < 3; ++c) d[c] = pos[c] - T[c] - k->rotary[i].origin[c];
        switch (k->rotary[i].parallel_to) {
          case 0: radii[i] = std::sqrt(d[1] * d[1] + d[2] * d[2]); break;
          case 1: radii[i] = std::sqrt(d[0] * d[0] + d[2] * d[2]); break;
          case 2: radii[i] = std::sqrt(d[0] * d[0] + d[1] * d[1]); break;
          default: radii[i] = 0.0; break;
        }
      }
      return 0;
    case 32: {
      const double dy = pos[1] - T[1] - k->H[1], dz = pos[2] - T[2] - k->H[2];
      radii[0] = std::sqrt(dy * dy + dz * dz);
      radii[2] = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]);
      return 0;
    }
    case 33: {
      const double dx = pos[0] - T[0] - k->H[0], dz = pos[2] - T[2] - k->H[2];
      radii[1] = std::sqrt(dx * dx + dz * dz);
      radii[2] = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]);
      return 0;
    }
    default: return -1;
  }
}
