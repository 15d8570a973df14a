// blur.frag - softens the glyphs: a weighted average of 5 x 5 samples spread
// over blur_radius (a fraction of the texture's size) around the fragment.
uniform sampler2D glyphs;       // the font's texture, bound by the draw on unit 0
uniform float blur_radius;

void main()
{
    // Binomial weights 1 4 6 4 1 in each direction; they sum to 16 x 16.
    float weights[5];
    weights[0] = 1.0; weights[1] = 4.0; weights[2] = 6.0; weights[3] = 4.0; weights[4] = 1.0;
    vec2 uv = gl_TexCoord[0].xy;
    float spacing = blur_radius * 0.5;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
        {
            vec2 offset = vec2(float(i - 2), float(j - 2)) * spacing;
            sum += texture2D(glyphs, uv + offset) * weights[i] * weights[j];
        }
    gl_FragColor = gl_Color * (sum / 256.0);
}
