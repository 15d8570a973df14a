// pixelate.frag - shows the picture in square-ish blocks: every fragment
// takes the colour at the centre of its block, whose side is pixel_threshold
// (a fraction of the picture's size; 0 shows the picture as it is).
uniform sampler2D picture;      // the sprite's texture, bound by the draw on unit 0
uniform float pixel_threshold;

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    float block = abs(pixel_threshold);
    if (block > 0.0)
        uv = (floor(uv / block) + 0.5) * block;
    gl_FragColor = texture2D(picture, uv) * gl_Color;
}
