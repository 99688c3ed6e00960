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
q                                   pin ? ;
y                                   pin ? ;

equations


q  := a & b ;

y  = a & q ;


end

