// A mark's pillar or cap: its kind (0 allow, 1 ask, 2 deny, 3 this computer) and opacity.
VARYING vec2 vKind;

void MAIN()
{
    vKind = UV0;
    POSITION = MODELVIEWPROJECTION_MATRIX * vec4(VERTEX, 1.0);
}
