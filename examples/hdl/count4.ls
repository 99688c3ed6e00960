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
en                                  pin ? ;
up                                  pin ? ;
" output pin names
q3                                  pin ? ;
q2                                  pin ? ;
q1                                  pin ? ;
q0                                  pin ? ;
carry                               pin ? ;

equations


q3  := !rst & en & up & !q3 & q2 & q1 & q0 
     # !rst & en & !up & !q3 & !q2 & !q1 & !q0 
     # !rst & !en & q3 
     # !rst & up & q3 & !q0 
     # !rst & !up & q3 & q2 
     # !rst & q3 & !q2 & q1 
     # !rst & q3 & !q1 & q0 ;

q2  := !rst & en & up & !q2 & q1 & q0 
     # !rst & en & !up & !q2 & !q1 & !q0 
     # !rst & !en & q2 
     # !rst & up & q2 & !q0 
     # !rst & !up & q2 & q1 
     # !rst & q2 & !q1 & q0 ;

q1  := !rst & en & up & !q1 & q0 
     # !rst & en & !up & !q1 & !q0 
     # !rst & !en & q1 
     # !rst & up & q1 & !q0 
     # !rst & !up & q1 & q0 ;

q0  := !rst & en & !q0 
     # !rst & !en & q0 ;

carry  = en & up & q3 & q2 & q1 & q0 
       # en & !up & !q3 & !q2 & !q1 & !q0 ;


end

