unsigned char frame0000[]={// border,bg,chars,colors
14,6,
1,2,3,4,5,6,
7,8,9,10,11,12
};
// META: 3 2 C64 upper
