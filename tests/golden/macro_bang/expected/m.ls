module    simulation

title     'simulation'

devsim   device   'SIMULATION' ;

" Constants:

H    =   1  ;
L    =   0  ;
x    =  .X. ;
c    =  .C. ;

" input  pin names
s                                   pin ? ;
" output pin names
r                                   pin ? ;
t                                   pin ? ;
u                                   pin ? ;

equations


!r := !s ;

t  = !s ;

u  = s ;


end

