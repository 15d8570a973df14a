#version 150 compatibility
// billboard.frag - paints each square with the picture bound by the draw;
// its transparent parts stay transparent.
uniform sampler2D picture;      // the cloud's texture, bound by the draw on unit 0

in vec2 texCoord;

void main()
{
    gl_FragColor = texture(picture, texCoord);
}
