module    simulation

title     'simulation'

devsim   device   'SIMULATION' ;

" Constants:

H    =   1  ;
L    =   0  ;
x    =  .X. ;
c    =  .C. ;

" input  pin names
i0                                  pin ? ;
i1                                  pin ? ;
i2                                  pin ? ;
i3                                  pin ? ;
i4                                  pin ? ;
i5                                  pin ? ;
i6                                  pin ? ;
i7                                  pin ? ;
i8                                  pin ? ;
i9                                  pin ? ;
i10                                 pin ? ;
i11                                 pin ? ;
i12                                 pin ? ;
i13                                 pin ? ;
i14                                 pin ? ;
i15                                 pin ? ;
i16                                 pin ? ;
i17                                 pin ? ;
i18                                 pin ? ;
i19                                 pin ? ;
i20                                 pin ? ;
i21                                 pin ? ;
i22                                 pin ? ;
i23                                 pin ? ;
i24                                 pin ? ;
i25                                 pin ? ;
i26                                 pin ? ;
i27                                 pin ? ;
i28                                 pin ? ;
i29                                 pin ? ;
i30                                 pin ? ;
i31                                 pin ? ;
i32                                 pin ? ;
i33                                 pin ? ;
i34                                 pin ? ;
i35                                 pin ? ;
i36                                 pin ? ;
i37                                 pin ? ;
i38                                 pin ? ;
i39                                 pin ? ;
i40                                 pin ? ;
i41                                 pin ? ;
i42                                 pin ? ;
i43                                 pin ? ;
i44                                 pin ? ;
i45                                 pin ? ;
i46                                 pin ? ;
i47                                 pin ? ;
i48                                 pin ? ;
i49                                 pin ? ;
i50                                 pin ? ;
i51                                 pin ? ;
i52                                 pin ? ;
i53                                 pin ? ;
i54                                 pin ? ;
i55                                 pin ? ;
i56                                 pin ? ;
i57                                 pin ? ;
i58                                 pin ? ;
i59                                 pin ? ;
i60                                 pin ? ;
i61                                 pin ? ;
i62                                 pin ? ;
i63                                 pin ? ;
i64                                 pin ? ;
i65                                 pin ? ;
i66                                 pin ? ;
i67                                 pin ? ;
i68                                 pin ? ;
i69                                 pin ? ;
i70                                 pin ? ;
i71                                 pin ? ;
i72                                 pin ? ;
i73                                 pin ? ;
i74                                 pin ? ;
i75                                 pin ? ;
i76                                 pin ? ;
i77                                 pin ? ;
i78                                 pin ? ;
i79                                 pin ? ;
i80                                 pin ? ;
i81                                 pin ? ;
i82                                 pin ? ;
i83                                 pin ? ;
i84                                 pin ? ;
i85                                 pin ? ;
i86                                 pin ? ;
i87                                 pin ? ;
i88                                 pin ? ;
i89                                 pin ? ;
i90                                 pin ? ;
i91                                 pin ? ;
i92                                 pin ? ;
i93                                 pin ? ;
i94                                 pin ? ;
i95                                 pin ? ;
i96                                 pin ? ;
i97                                 pin ? ;
i98                                 pin ? ;
i99                                 pin ? ;
" output pin names
q                                   pin ? ;

equations


q  := i0 & i99 ;


end

