// blink.frag - the point's own colour, made translucent by blink_alpha,
// which the program swings up and down with time.
uniform float blink_alpha;

void main()
{
    gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * blink_alpha);
}
