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
y2                                  pin ? ;
y1                                  pin ? ;

equations


y2  = a ;

y1  = y2 ;


end

