# Dana's interactive settings
alias ll='ls -l'
