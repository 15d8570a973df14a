// wave.vert - moves every vertex of the text along two waves: one across and
// one up and down, each shifted by the vertex's position, so the lines ripple.
// wave_phase runs with time; wave_amplitude is the largest shift in pixels.
uniform float wave_phase;
uniform vec2 wave_amplitude;

void main()
{
    vec4 vertex = gl_Vertex;
    vertex.x += cos(vertex.y * 0.02 + wave_phase * 3.0) * wave_amplitude.x;
    vertex.y += sin(vertex.x * 0.02 + wave_phase * 2.0) * wave_amplitude.y;

    gl_Position = gl_ModelViewProjectionMatrix * vertex;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
