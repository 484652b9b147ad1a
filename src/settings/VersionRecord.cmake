# Embeds the program's version record into an executable.
# Placeholder until the record format lands; accepts the same arguments.
function(peelmark_embed_version_record target)
endfunction()
