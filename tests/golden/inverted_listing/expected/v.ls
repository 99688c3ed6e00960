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
y                                   pin ? ;
w                                   pin ? ;

equations


!y = a ;

w  = a & !a 
   # b ;


end

