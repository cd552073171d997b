// An arc's tube: how far along it is (home 0, destination 1) and the arc's emphasis, its phase
// and its kind (0 allow, 1 ask, 2 deny).
VARYING vec2 vAlong;
VARYING vec2 vKind;

void MAIN()
{
    vAlong = UV0;
    vKind = UV1;
    POSITION = MODELVIEWPROJECTION_MATRIX * vec4(VERTEX, 1.0);
}
