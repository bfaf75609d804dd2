/*
 * The longer AffineTransform operations: building a rotation, inverting, and expanding to a GL
 * matrix.
 */
#include "engine/base/geometry.h"

namespace ve {

AffineTransform AffineTransform::rotationClockwise(float degrees) {
    // Negated because positive angles turn counter-clockwise with y up. 90 degrees takes (0, 1) to
    // (1, 0).
    float r = -degreesToRadians(degrees);
    float cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
}

AffineTransform AffineTransform::inverse() const {
    float det = a * d - b * c;
    // A transform that flattens the plane has no inverse; callers get identity, not a division by
    // zero.
    if (det == 0) return identity();
    float id = 1.0f / det;
    return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
}

void AffineTransform::toGLMatrix(float m[16], float z) const {
    m[0] = a;
    m[4] = c;
    m[8] = 0;
    m[12] = tx;
    m[1] = b;
    m[5] = d;
    m[9] = 0;
    m[13] = ty;
    m[2] = 0;
    m[6] = 0;
    m[10] = 1;
    m[14] = z;
    m[3] = 0;
    m[7] = 0;
    m[11] = 0;
    m[15] = 1;
}

}  // namespace ve
