// cube.h - the cube's vertex table: 36 vertices, six faces of two triangles,
// each vertex x, y, z then r, g, b, a (seven floats, 28 bytes).
// Every face walks its square P, Q, R then R, Q, S (S opposite P) in its two
// free coordinates (u, v); culling stays off, so the winding does not matter.
#pragma once

#include <SFML/OpenGL.h>

static const int CubeVertexCount = 36;
static const int CubeVertexStride = 7 * sizeof(GLfloat);      // 28 bytes
static const int CubeColourOffset = 3;                       // floats before r

static const GLfloat CubeVertices[CubeVertexCount * 7] = {
    //     x       y       z       r     g     b     a
    // face 1: x = -50, (u, v) = (y, z), blue
    -50.f, -50.f, -50.f,   0.f,  0.f,  1.f,  1.f,
    -50.f,  50.f, -50.f,   0.f,  0.f,  1.f,  1.f,
    -50.f, -50.f,  50.f,   0.f,  0.f,  1.f,  1.f,
    -50.f, -50.f,  50.f,   0.f,  0.f,  1.f,  1.f,
    -50.f,  50.f, -50.f,   0.f,  0.f,  1.f,  1.f,
    -50.f,  50.f,  50.f,   0.f,  0.f,  1.f,  1.f,
    // face 2: x = +50, (u, v) = (y, z), green
     50.f, -50.f, -50.f,   0.f,  1.f,  0.f,  1.f,
     50.f,  50.f, -50.f,   0.f,  1.f,  0.f,  1.f,
     50.f, -50.f,  50.f,   0.f,  1.f,  0.f,  1.f,
     50.f, -50.f,  50.f,   0.f,  1.f,  0.f,  1.f,
     50.f,  50.f, -50.f,   0.f,  1.f,  0.f,  1.f,
     50.f,  50.f,  50.f,   0.f,  1.f,  0.f,  1.f,
    // face 3: y = -50, (u, v) = (x, z), red
    -50.f, -50.f, -50.f,   1.f,  0.f,  0.f,  1.f,
     50.f, -50.f, -50.f,   1.f,  0.f,  0.f,  1.f,
    -50.f, -50.f,  50.f,   1.f,  0.f,  0.f,  1.f,
    -50.f, -50.f,  50.f,   1.f,  0.f,  0.f,  1.f,
     50.f, -50.f, -50.f,   1.f,  0.f,  0.f,  1.f,
     50.f, -50.f,  50.f,   1.f,  0.f,  0.f,  1.f,
    // face 4: y = +50, (u, v) = (x, z), cyan
    -50.f,  50.f, -50.f,   0.f,  1.f,  1.f,  1.f,
     50.f,  50.f, -50.f,   0.f,  1.f,  1.f,  1.f,
    -50.f,  50.f,  50.f,   0.f,  1.f,  1.f,  1.f,
    -50.f,  50.f,  50.f,   0.f,  1.f,  1.f,  1.f,
     50.f,  50.f, -50.f,   0.f,  1.f,  1.f,  1.f,
     50.f,  50.f,  50.f,   0.f,  1.f,  1.f,  1.f,
    // face 5: z = -50, (u, v) = (x, y), magenta
    -50.f, -50.f, -50.f,   1.f,  0.f,  1.f,  1.f,
     50.f, -50.f, -50.f,   1.f,  0.f,  1.f,  1.f,
    -50.f,  50.f, -50.f,   1.f,  0.f,  1.f,  1.f,
    -50.f,  50.f, -50.f,   1.f,  0.f,  1.f,  1.f,
     50.f, -50.f, -50.f,   1.f,  0.f,  1.f,  1.f,
     50.f,  50.f, -50.f,   1.f,  0.f,  1.f,  1.f,
    // face 6: z = +50, (u, v) = (x, y), yellow
    -50.f, -50.f,  50.f,   1.f,  1.f,  0.f,  1.f,
     50.f, -50.f,  50.f,   1.f,  1.f,  0.f,  1.f,
    -50.f,  50.f,  50.f,   1.f,  1.f,  0.f,  1.f,
    -50.f,  50.f,  50.f,   1.f,  1.f,  0.f,  1.f,
     50.f, -50.f,  50.f,   1.f,  1.f,  0.f,  1.f,
     50.f,  50.f,  50.f,   1.f,  1.f,  0.f,  1.f,
};
