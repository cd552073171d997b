// The relief globe: its relief, land, lake and ice, its outward direction and its place in the world.
VARYING vec2 vRelief;
VARYING vec2 vWater;
VARYING vec3 vDirection;
VARYING vec3 vNormal;
VARYING vec3 vWorld;

void MAIN()
{
    vRelief = UV0;
    vWater = UV1;
    vDirection = normalize(VERTEX);
    vNormal = normalize((MODEL_MATRIX * vec4(vDirection, 0.0)).xyz);
    vWorld = (MODEL_MATRIX * vec4(VERTEX, 1.0)).xyz;
    POSITION = MODELVIEWPROJECTION_MATRIX * vec4(VERTEX, 1.0);
}
