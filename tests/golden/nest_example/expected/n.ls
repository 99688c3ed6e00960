module    simulation

title     'simulation'

devsim   device   'SIMULATION' ;

" Constants:

H    =   1  ;
L    =   0  ;
x    =  .X. ;
c    =  .C. ;

" input  pin names
a                                   pin ? ;
" output pin names
y1                                  pin ? ;
y2                                  pin ? ;
y3                                  pin ? ;

equations


y1  = a ;

y2  = y1 ;

y3  = y2 ;


end

