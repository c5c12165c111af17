// Copying to the clipboard, with a word of feedback on the button pressed.

async function write(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // No clipboard permission (an embedding frame, an old browser): the
    // selection route.
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.append(area);
    area.select();
    const done = document.execCommand('copy');
    area.remove();
    return done;
  }
}

// Copies text; button (if any) says "Copied" for a moment; status gets a
// short sentence for screen readers.
export async function copy(text, button, status, what) {
  const done = await write(text);
  status.textContent = done ? `Copied ${what}.` : `Could not copy ${what}.`;
  if (!button) return;
  const before = button.textContent;
  button.textContent = done ? 'Copied' : 'Not copied';
  button.classList.add('done');
  setTimeout(() => {
    button.textContent = before;
    button.classList.remove('done');
  }, 1200);
}
