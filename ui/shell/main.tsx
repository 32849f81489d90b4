import { createRoot } from 'react-dom/client';
import '../styles/desktop.css';
import '../styles/sto.css';
import '../styles/sto-pieces.css';
import { platformTexts } from '../shared/platformTexts';
import { App } from './App';

document.title = platformTexts().documentTitle;

const root = document.getElementById('root');
if (root) createRoot(root).render(<App />);
