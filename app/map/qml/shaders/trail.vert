// An arc's tube: along (home 0, destination 1) and around, the arc's phase and kind, its colour
// (linear) with its emphasis.
VARYING vec2 vAlong;
VARYING vec2 vKind;
VARYING vec4 vColour;

void MAIN()
{
    vAlong = UV0;
    vKind = UV1;
    vColour = COLOR;
    POSITION = MODELVIEWPROJECTION_MATRIX * vec4(VERTEX, 1.0);
}
