// edge.frag - an edge filter: the Sobel gradient of the brightness marks the
// outlines. Where it exceeds edge_threshold the fragment is drawn dark in the
// scene's own hue; elsewhere the scene is shown pale. A lower threshold
// finds more, fainter edges.
uniform sampler2D scene;        // the canvas's texture, bound by the draw on unit 0
uniform float edge_threshold;

float brightness(vec2 uv)
{
    return dot(texture2D(scene, uv).rgb, vec3(0.299, 0.587, 0.114));
}

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    // One texel in each direction: how far the coordinates move per pixel.
    vec2 dx = vec2(dFdx(uv.x), 0.0);
    vec2 dy = vec2(0.0, dFdy(uv.y));

    float tl = brightness(uv - dx - dy), t = brightness(uv - dy), tr = brightness(uv + dx - dy);
    float l  = brightness(uv - dx),                                r = brightness(uv + dx);
    float bl = brightness(uv - dx + dy), b = brightness(uv + dy), br = brightness(uv + dx + dy);
    // Each kernel's weights add up to 4 on either side: divided by 4, a
    // change from black to white gives a gradient of 1.
    float gx = ((tr + 2.0 * r + br) - (tl + 2.0 * l + bl)) / 4.0;
    float gy = ((bl + 2.0 * b + br) - (tl + 2.0 * t + tr)) / 4.0;
    float gradient = length(vec2(gx, gy));

    vec4 colour = texture2D(scene, uv);
    vec3 pale = mix(colour.rgb, vec3(1.0), 0.7);
    vec3 dark = colour.rgb * 0.25;
    gl_FragColor = vec4(gradient > edge_threshold ? dark : pale, 1.0) * gl_Color;
}
