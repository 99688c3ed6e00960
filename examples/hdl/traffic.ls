module    simulation

title     'simulation'

devsim   device   'SIMULATION' ;

" Constants:

H    =   1  ;
L    =   0  ;
x    =  .X. ;
c    =  .C. ;

" input  pin names
clk                                 pin ? ;
rst                                 pin ? ;
req                                 pin ? ;
" output pin names
s1                                  pin ? ;
s0                                  pin ? ;
red                                 pin ? ;
amber                               pin ? ;
green                               pin ? ;
walk                                pin ? ;

equations


s1  := !rst & s0 ;

s0  := !rst & req & !s1 
     # !rst & !s1 & s0 ;

red  = s1 ;

amber  = s1 & !s0 
       # !s1 & s0 ;

green  = !s1 & !s0 ;

walk  = s1 & s0 ;


end

