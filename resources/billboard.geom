#version 150 compatibility
// billboard.geom - turns every point into a square facing the viewer: "size"
// is the square's side in pixels and "resolution" the window's size in pixels,
// which converts that side into clip-space units.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform vec2 resolution;
uniform vec2 size;

out vec2 texCoord;

void main()
{
    // Half a side in clip space (which spans 2 units across the window),
    // scaled by w so the square keeps its size after the perspective divide.
    vec2 halfSide = size / resolution * gl_in[0].gl_Position.w;
    vec4 centre = gl_in[0].gl_Position;

    // NOTE: the picture's top row is at texture coordinate 0, while clip
    // space points up: the upper corners take t = 0.
    gl_Position = centre + vec4(-halfSide.x,  halfSide.y, 0.0, 0.0); texCoord = vec2(0.0, 0.0); EmitVertex();
    gl_Position = centre + vec4(-halfSide.x, -halfSide.y, 0.0, 0.0); texCoord = vec2(0.0, 1.0); EmitVertex();
    gl_Position = centre + vec4( halfSide.x,  halfSide.y, 0.0, 0.0); texCoord = vec2(1.0, 0.0); EmitVertex();
    gl_Position = centre + vec4( halfSide.x, -halfSide.y, 0.0, 0.0); texCoord = vec2(1.0, 1.0); EmitVertex();
    EndPrimitive();
}
