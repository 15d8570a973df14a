#version 150 compatibility
// billboard.vert - places each point of the cloud: the draw's transform turns
// it and moves it to the window's centre; the geometry stage makes the quad.

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
