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
c                                   pin ? ;
" output pin names
q                                   pin ? ;

equations


q  := a & b 
    # !c ;


end

