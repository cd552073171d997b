// A mark's pillar or cap, with its colour.
VARYING vec4 vColour;

void MAIN()
{
    vColour = COLOR;
    POSITION = MODELVIEWPROJECTION_MATRIX * vec4(VERTEX, 1.0);
}
