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
b                                   pin ? ;
" output pin names
y3                                  pin ? ;
y2                                  pin ? ;
y1                                  pin ? ;

equations


y3  = a 
    # b ;

y2  = y3 ;

y1  = b & y2 ;


end

