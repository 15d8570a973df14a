// storm.vert - blows the points away from the storm's centre: a point closer
// than storm_total_radius moves outwards, so that the disc of
// storm_inner_radius stays empty and the ring up to the total radius takes
// the points that were inside. Positions are in window pixels.
uniform vec2 storm_position;
uniform float storm_inner_radius;
uniform float storm_total_radius;

void main()
{
    vec4 vertex = gl_ModelViewMatrix * gl_Vertex;
    vec2 offset = vertex.xy - storm_position;
    float reach = length(offset);
    if (reach < storm_total_radius && reach > 0.0)
    {
        float pushed = storm_inner_radius
                     + reach / storm_total_radius * (storm_total_radius - storm_inner_radius);
        vertex.xy = storm_position + offset / reach * pushed;
    }

    gl_Position = gl_ProjectionMatrix * vertex;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
