module    simulation

title     'simulation'

devsim   device   'SIMULATION' ;

" Constants:

H    =   1  ;
L    =   0  ;
x    =  .X. ;
c    =  .C. ;

" input  pin names
i3                                  pin ? ;
i2                                  pin ? ;
i1                                  pin ? ;
i0                                  pin ? ;
" output pin names
a                                   pin ? ;
b                                   pin ? ;
c                                   pin ? ;
d                                   pin ? ;
e                                   pin ? ;
f                                   pin ? ;
g                                   pin ? ;

equations


!a = !i3 & !i2 & !i1 & i0 
   # i2 & !i1 & !i0 ;

!b = i2 & i1 & !i0 
   # i2 & !i1 & i0 ;

!c = !i2 & i1 & !i0 ;

!d = !i3 & !i2 & !i1 & i0 
   # i2 & i1 & i0 
   # i2 & !i1 & !i0 ;

!e = i2 & !i1 
   # i0 ;

!f = !i3 & !i2 & i0 
   # !i2 & i1 
   # i1 & i0 ;

!g = !i3 & !i2 & !i1 
   # i2 & i1 & i0 ;


end

